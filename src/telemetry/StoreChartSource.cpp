/*
 * Serves chart data straight from a RecordStore it refers to but does not own, passing requests on
 * to BuildChartSeries and ExtendChartSeries.
 */
#include "telemetry/StoreChartSource.h"

namespace pelorin {

ChartSeries StoreChartSource::Series(const ChartSeriesRequest& request) const {
    return BuildChartSeries(store_, request.channels, request.mode, request.gapLimitSeconds);
}

std::optional<std::size_t> StoreChartSource::Extend(ChartSeries& series, std::int32_t first, std::int32_t last) const {
    return ExtendChartSeries(series, store_, first, last);
}

const TelemetryRecord* StoreChartSource::Record(std::int32_t record) const {
    // Checked against RecordCount, not capacity, so entries left from before a Reset read as null
    // instead of stale records.
    if (record < 1 || record > store_.RecordCount()) return nullptr;
    return &store_.At(record);
}

}  // namespace pelorin
