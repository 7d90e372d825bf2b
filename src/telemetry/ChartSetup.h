#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/ChartArchiveRange.h"
#include "telemetry/ChartSeries.h"

namespace pelorin {

// A value range a user typed or zoomed to.
struct ChartRange {
    double lower = 0;
    double upper = 0;

    friend bool operator==(const ChartRange&, const ChartRange&) = default;
};

// The fixed value range of one axis, by the axis key of its plan (the unit,
// or "state:…").
struct ChartAxisRange {
    std::string axisKey;
    ChartRange range;
};

// What a chart window shows, saved so that the same view can be opened for
// every pass: the channels, the x axis, the ranges and the overlays. Its
// JSON form is read and written in output/ChartSetup.h.
struct ChartSetup {
    std::vector<std::size_t> channels;
    ChartAxisMode xMode = ChartAxisMode::Record;
    bool stackAll = false;
    // Nothing: five times the median spacing.
    std::optional<double> gapLimitSeconds;
    // Records the running mean is taken over; 0 draws none.
    int runningMeanWindow = 0;
    // The channels drawn with their running mean; nothing: every charted one.
    std::optional<std::vector<std::size_t>> runningMeanChannels;
    // Nothing: all points.
    std::optional<ChartRange> xRange;
    // True: each value axis fits the visible data; yRanges are then ignored.
    bool autoY = true;
    std::vector<ChartAxisRange> yRanges;
    // Set: the chart shows this stretch of the mission archive, not the load.
    std::optional<ChartArchiveRange> archiveRange;
};

}  // namespace pelorin
