#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry/RecordStore.h"

namespace pelorin {

// What a chart's x axis counts.
enum class ChartAxisMode {
    // The record's position in the store, 1 to RecordCount.
    Record,
    // The record's UTC time stamp in seconds since 1970-01-01.
    Time,
};

// The points of the charted channels, sorted by key. A break point (record
// 0, every value NaN) stands between two records further apart in time than
// the gap limit, at the key of the first of them, so a line or step drawn
// through the points stops at that record.
struct ChartSeries {
    ChartAxisMode mode = ChartAxisMode::Record;
    std::vector<std::size_t> channels;
    // Record numbers or seconds since 1970, ascending (a break repeats the key before it).
    std::vector<double> keys;
    // The record of each point; 0 for a break point.
    std::vector<std::int32_t> records;
    // One row per channel, in the order of `channels`, each as long as keys.
    std::vector<std::vector<double>> values;
    // Time mode: the records left out because they have no whole time stamp.
    std::int32_t recordsWithoutTime = 0;
    // Time mode: the gap limit in seconds the breaks were made with.
    double gapLimitSeconds = 0;
    std::int32_t breaks = 0;
};

// A record's key on a time axis: its whole stamp in seconds since 1970;
// nothing for a record without one.
std::optional<double> TimeKeyOfRecord(const TelemetryRecord& record);

// The gap limit when the user chose none: five times the median spacing of
// the sorted times, at least one second; 0 with fewer than two times.
double DefaultGapLimitSeconds(std::span<const double> sortedTimes);

// DefaultGapLimitSeconds of the records' keys of a time series, break points left out.
double DefaultGapLimitOfSeries(const ChartSeries& series);

// The series of `channels` over the records 1 to RecordCount. In time mode
// records are ordered by their stamps (records of the same second keep
// their store order) and break points go in each gap longer than
// `gapLimitSeconds`, or than DefaultGapLimitSeconds when none is given.
// Channels beyond 62 give no row, a channel given twice one row.
ChartSeries BuildChartSeries(const RecordStore& store, std::span<const std::size_t> channels, ChartAxisMode mode,
                             std::optional<double> gapLimitSeconds = std::nullopt);

// Adds the records first to last, just appended to the store, to the end of
// the series with the series' own gap limit. Returns the index of the first
// added point (a break point included), or nothing when a record would not
// go at the end (a time before the last point's): the caller then builds the
// series anew. Records without time are counted as BuildChartSeries does.
std::optional<std::size_t> ExtendChartSeries(ChartSeries& series, const RecordStore& store, std::int32_t first,
                                             std::int32_t last);

// Minimum, maximum and mean of the finite values whose keys lie in
// [lower, upper]; nothing when there is none.
struct PointStatistics {
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    std::size_t count = 0;
};
std::optional<PointStatistics> ComputePointStatistics(std::span<const double> keys, std::span<const double> values,
                                                      double lower, double upper);

// The trailing mean over the last `window` finite values (fewer at the
// start); a NaN (a break) stays NaN and the mean starts afresh after it, so
// passes do not mix. A window below 1 gives the values unchanged.
std::vector<double> RunningMean(std::span<const double> values, int window);

}  // namespace pelorin
