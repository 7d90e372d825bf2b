/*
 * Draws a chart off screen and writes it to a picture file. The plot is shown once with the
 * request's setup. If a time window is set, the x range is narrowed to the window's records and
 * the chart is shown again. The picture is then written through WriteChartPicture.
 */
#include "ui/ChartFile.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "telemetry/UtcTime.h"
#include "ui/ChartPicture.h"
#include "ui/ChartPlot.h"
#include "ui/LocalPath.h"

namespace pelorin::ui {
namespace {

// The first and last record stamped inside the window, by number.
std::optional<std::pair<std::int32_t, std::int32_t>> RecordsInWindow(const RecordStore& store,
                                                                      const ChartFileRequest& request) {
    std::int32_t first = 0;
    std::int32_t last = 0;
    // Records are numbered from 1, so a first of 0 means none has been found yet.
    for (std::int32_t record = 1; record <= store.RecordCount(); ++record) {
        if (!request.timeWindow.Keeps(store.At(record))) continue;
        if (first == 0) first = record;
        last = record;
    }
    if (first == 0) return std::nullopt;
    return std::pair{first, last};
}

// The x axis of the window: its ends on a time axis (the data's end where
// one is open), its first and last record on a record axis.
std::optional<ChartRange> WindowRange(const RecordStore& store, const ChartFileRequest& request, QCPRange all) {
    const auto records = RecordsInWindow(store, request);
    if (!records) return std::nullopt;
    if (request.setup.xMode == ChartAxisMode::Record) {
        // Half a record of room on each side: records 4 to 9 give 3.5 to 9.5.
        return ChartRange{records->first - 0.5, records->second + 0.5};
    }
    const auto from = request.timeWindow.From();
    const auto to = request.timeWindow.To();
    ChartRange range{all.lower, all.upper};
    // Window ends are in microseconds and the axis is in seconds; an open end keeps the plot's
    // full key range.
    if (from) range.lower = static_cast<double>(*from) / static_cast<double>(kMicrosecondsPerSecond);
    if (to) range.upper = static_cast<double>(*to) / static_cast<double>(kMicrosecondsPerSecond);
    return range;
}

}  // namespace

ChartFileResult WriteChartFile(const RecordStore& store, const ChartFileRequest& request) {
    ChartPlot plot(store, request.decimalSeparator);
    plot.resize(request.width, request.height);
    ChartSetup setup = request.setup;
    // The first drawing supplies the full key range and the count of records without a time stamp.
    plot.Show(setup);
    ChartFileResult result;
    result.recordsWithoutTime = plot.Series().recordsWithoutTime;
    if (request.timeWindow.HasTimeRange()) {
        const auto range = WindowRange(store, request, plot.KeyRange());
        if (!range) {
            // The file is never written when the window holds no record.
            result.file = FileResult::Failed(ENODATA, LocalPath(request.path), "no record in the time range asked for");
            return result;
        }
        setup.xRange = range;
        // Drawn again with the window's x range before the picture is written.
        plot.Show(setup);
    }
    result.file = WriteChartPicture(plot, request.path, request.width, request.height);
    return result;
}

}  // namespace pelorin::ui
