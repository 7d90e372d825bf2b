#pragma once

#include <QString>
#include <cstdint>

#include "output/ChartSetup.h"
#include "output/RecordSelection.h"
#include "telemetry/FileResult.h"
#include "telemetry/RecordStore.h"

namespace pelorin::ui {

// A chart to draw into a file without a window.
struct ChartFileRequest {
    ChartSetup setup;
    // The records' time window (its channels are the setup's); none set:
    // from the first record to the last.
    RecordSelection timeWindow;
    QString path;
    int width = 1200;
    int height = 700;
    char decimalSeparator = '.';
};

struct ChartFileResult {
    FileResult file;
    // On a time axis: the records left out for want of a whole time stamp.
    std::int32_t recordsWithoutTime = 0;
};

// Draws the chart as the chart window does, its x axis from the first to
// the last record of the time window, and writes it as the path's
// extension says. A window that holds no record draws nothing and fails
// (ENODATA). Needs a QApplication.
ChartFileResult WriteChartFile(const RecordStore& store, const ChartFileRequest& request);

}  // namespace pelorin::ui
