#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/ChartSetup.h"
#include "telemetry/FileResult.h"

namespace pelorin {

// The setup as a small JSON object:
// {"format": "pelorin-chart", "version": 1, "channels": [6, 23], "x": "time",
//  "stack_all": false, "gap_limit_s": null, "running_mean": 0,
//  "running_mean_channels": null (every charted channel) or [6],
//  "x_range": [1776767400, 1776771000], "auto_y": true,
//  "y_ranges": [{"axis": "V", "lower": 3.5, "upper": 4.3}]}
std::string ChartSetupJson(const ChartSetup& setup);

// The setup of such a text; on a fault nothing, with the reason in `problem`
// ("not a chart setup", "channel 70 does not exist", "x_range: lower not below upper").
// Unknown keys are passed over, so later versions can add some.
std::optional<ChartSetup> ParseChartSetup(std::string_view json, std::string* problem);

// Writes the setup's JSON through WriteTextFile.
FileResult WriteChartSetupFile(const std::string& path, const ChartSetup& setup);

// Reads a setup file (a regular file, at most 64 KiB); on a fault nothing,
// with the file's result (the reason in `what` for a text that is no setup).
std::optional<ChartSetup> ReadChartSetupFile(const std::string& path, FileResult* result);

}  // namespace pelorin
