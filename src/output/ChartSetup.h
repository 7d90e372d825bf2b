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
//  "y_ranges": [{"axis": "V", "lower": 3.5, "upper": 4.3}],
//  "archive_range": "last 7 days" or [from_ms, to_ms] (only for a chart
//  over the archive; a setup without it is written as before)}
std::string ChartSetupJson(const ChartSetup& setup);

// What is wrong with a text that is no chart setup.
enum class ChartSetupFault {
    NotASetup,           // "not a chart setup": no JSON object of this format
    BadVersion,          // "version: not a whole number from 1 on"
    NotAChannelList,     // "channels: not a list of channel numbers"
    NoSuchChannel,       // "channel 70 does not exist"
    BadXMode,            // "x: not \"record\" or \"time\""
    NotAFlag,            // "stack_all: not true or false"
    BadGapLimit,         // "gap_limit_s: not null or a number of seconds above 0"
    BadRunningMean,      // "running_mean: not a whole number from 0 to 10000"
    BadXRange,           // "x_range: not null or [lower, upper]"
    RangeNotNumbers,     // "x_range: not two numbers"
    RangeNotFinite,      // "y_ranges[0]: not finite"
    RangeNotAscending,   // "x_range: lower not below upper"
    YRangesNotAList,     // "y_ranges: not a list"
    YRangeNotAnObject,   // "y_ranges[0]: not an object"
    YRangeAxisNotText,   // "y_ranges[1]: axis not a text"
    YRangeBoundMissing,  // "y_ranges[0]: lower or upper missing"
    BadArchiveRange,     // "archive_range: not a range name or [from_ms, to_ms]"
};

// A fault and where it is: the key ("channels", "running_mean_channels",
// "y_ranges[1]"), or for NoSuchChannel the channel as written ("70", "-1").
struct ChartSetupProblem {
    ChartSetupFault fault = ChartSetupFault::NotASetup;
    std::string where;

    friend bool operator==(const ChartSetupProblem&, const ChartSetupProblem&) = default;
};

// The words for the user, as in the comments above.
std::string ChartSetupProblemText(const ChartSetupProblem& problem);

// The setup of such a text; on a fault nothing, with the fault in `problem`.
// Unknown keys are passed over, so later versions can add some.
std::optional<ChartSetup> ParseChartSetup(std::string_view json, ChartSetupProblem* problem);

// Writes the setup's JSON through WriteTextFile.
FileResult WriteChartSetupFile(const std::string& path, const ChartSetup& setup);

// Reads a setup file (a regular file, at most 64 KiB); on a fault nothing,
// with the file's result (EINVAL and ChartSetupProblemText in `what` for a
// text that is no setup, whose fault goes to `problem` where given).
std::optional<ChartSetup> ReadChartSetupFile(const std::string& path, FileResult* result,
                                             ChartSetupProblem* problem = nullptr);

}  // namespace pelorin
