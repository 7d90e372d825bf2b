/*
 * Builds the point series a chart draws from a record store, and computes statistics and running
 * means over its rows. BuildChartSeries starts from EmptySeries, which keeps each valid channel
 * once. It then either keys every record by its number, or sorts the stamped records by time and
 * passes each through AppendTimedPoint, which inserts a NaN break point before any gap beyond the
 * gap limit. ExtendChartSeries appends later records with the limit stored in the series, so the
 * series must come from BuildChartSeries first. Break points carry record 0, which is how
 * DefaultGapLimitOfSeries tells them from real points.
 */
#include "telemetry/ChartSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "telemetry/ChannelTable.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

// The value every row gets at a break point; ComputePointStatistics skips it as non-finite and
// RunningMean restarts after it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A median spacing of 2 s gives a 10 s limit; one of 0.1 s gives 0.5 s, which is raised to the 1 s
// floor below.
constexpr double kGapLimitPerMedianSpacing = 5;
constexpr double kSmallestDefaultGapLimit = 1;

struct TimedRecord {
    double seconds;
    std::int32_t record;
};

// A limit that is not above zero (no spacing known yet) makes no breaks.
bool IsGap(double previous, double next, double gapLimitSeconds) {
    // Strictly greater: with a 10 s limit, stamps 0 and 10 stay joined, while 0 and 10.5 get a
    // break.
    return gapLimitSeconds > 0 && next - previous > gapLimitSeconds;
}

void AppendPoint(ChartSeries& series, double key, std::int32_t record, const TelemetryRecord& values) {
    series.keys.push_back(key);
    series.records.push_back(record);
    for (std::size_t row = 0; row < series.channels.size(); ++row) {
        // Rows follow `channels`, which EmptySeries kept below kChannelCount, so this index stays
        // inside the record's values.
        series.values[row].push_back(values.Values[series.channels[row]]);
    }
}

// At the key of the record before the gap: a step drawn from that record
// to the break ends where the record's data ends, not in the gap.
void AppendBreak(ChartSeries& series, double previous) {
    series.keys.push_back(previous);
    // Store records are numbered from 1, so 0 cannot be mistaken for one.
    series.records.push_back(0);
    for (std::vector<double>& row : series.values) row.push_back(kNaN);
    ++series.breaks;
}

// Appends a timed record, with a break before it when it follows the last
// point after a gap.
void AppendTimedPoint(ChartSeries& series, const TimedRecord& timed, const RecordStore& store) {
    if (!series.keys.empty() && IsGap(series.keys.back(), timed.seconds, series.gapLimitSeconds)) {
        AppendBreak(series, series.keys.back());
    }
    AppendPoint(series, timed.seconds, timed.record, store.At(timed.record));
}

ChartSeries EmptySeries(std::span<const std::size_t> channels, ChartAxisMode mode) {
    ChartSeries series;
    series.mode = mode;
    // A channel asked for twice is charted once.
    for (const std::size_t channel : channels) {
        const bool known = std::find(series.channels.begin(), series.channels.end(), channel) != series.channels.end();
        if (channel < kChannelCount && !known) series.channels.push_back(channel);
    }
    // One empty row per kept channel, so appends keep each row as long as keys.
    series.values.resize(series.channels.size());
    return series;
}

void ReserveSeries(ChartSeries& series, std::size_t points) {
    series.keys.reserve(points);
    series.records.reserve(points);
    for (std::vector<double>& row : series.values) row.reserve(points);
}

void FillRecordSeries(ChartSeries& series, const RecordStore& store) {
    ReserveSeries(series, static_cast<std::size_t>(store.RecordCount()));
    for (std::int32_t record = 1; record <= store.RecordCount(); ++record) {
        AppendPoint(series, record, record, store.At(record));
    }
}

std::vector<TimedRecord> SortedTimedRecords(const RecordStore& store, std::int32_t& recordsWithoutTime) {
    std::vector<TimedRecord> timed;
    timed.reserve(static_cast<std::size_t>(store.RecordCount()));
    for (std::int32_t record = 1; record <= store.RecordCount(); ++record) {
        if (const std::optional<double> seconds = TimeKeyOfRecord(store.At(record))) {
            timed.push_back({*seconds, record});
        } else {
            ++recordsWithoutTime;
        }
    }
    // Stable: records of the same second keep their store order.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedRecord& a, const TimedRecord& b) { return a.seconds < b.seconds; });
    return timed;
}

void FillTimeSeries(ChartSeries& series, const RecordStore& store, std::optional<double> gapLimitSeconds) {
    // Records without a stamp are counted straight into the series and get no point.
    const std::vector<TimedRecord> timed = SortedTimedRecords(store, series.recordsWithoutTime);
    if (gapLimitSeconds) {
        // A given limit of 0 or below makes no breaks, since IsGap needs a positive limit.
        series.gapLimitSeconds = *gapLimitSeconds;
    } else {
        std::vector<double> times(timed.size());
        std::transform(timed.begin(), timed.end(), times.begin(), [](const TimedRecord& t) { return t.seconds; });
        series.gapLimitSeconds = DefaultGapLimitSeconds(times);
    }
    ReserveSeries(series, timed.size());
    for (const TimedRecord& record : timed) AppendTimedPoint(series, record, store);
}

}  // namespace

double DefaultGapLimitSeconds(std::span<const double> sortedTimes) {
    if (sortedTimes.size() < 2) return 0;
    std::vector<double> spacings(sortedTimes.size() - 1);
    for (std::size_t i = 1; i < sortedTimes.size(); ++i) spacings[i - 1] = sortedTimes[i] - sortedTimes[i - 1];
    const std::size_t middle = spacings.size() / 2;
    // Partial sort: spacings[middle] is the upper middle value, and nothing before it is greater.
    std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(middle), spacings.end());
    double median = spacings[middle];
    // For times 0, 2, 4, 5, 6 the spacings are 2, 2, 1, 1: the upper middle is 2, the lower half's
    // largest is 1, so the median is 1.5 and the limit 7.5 s.
    if (spacings.size() % 2 == 0) {
        // An even count: the mean of the two middle spacings; the lower one
        // is the largest of the lower half.
        median = (median + *std::max_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(middle))) / 2;
    }
    return std::max(kSmallestDefaultGapLimit, kGapLimitPerMedianSpacing * median);
}

std::optional<double> TimeKeyOfRecord(const TelemetryRecord& record) {
    const std::optional<std::int64_t> microseconds = StampMicroseconds(record.Timestamp);
    if (!microseconds) return std::nullopt;
    return static_cast<double>(*microseconds) / static_cast<double>(kMicrosecondsPerSecond);
}

double DefaultGapLimitOfSeries(const ChartSeries& series) {
    std::vector<double> times;
    times.reserve(series.keys.size());
    // Break points repeat the key before them, and their zero spacings would pull the median down.
    for (std::size_t point = 0; point < series.keys.size() && point < series.records.size(); ++point) {
        if (series.records[point] != 0) times.push_back(series.keys[point]);
    }
    return DefaultGapLimitSeconds(times);
}

ChartSeries BuildChartSeries(const RecordStore& store, std::span<const std::size_t> channels, ChartAxisMode mode,
                             std::optional<double> gapLimitSeconds) {
    ChartSeries series = EmptySeries(channels, mode);
    if (mode == ChartAxisMode::Record) {
        FillRecordSeries(series, store);
    } else {
        FillTimeSeries(series, store, gapLimitSeconds);
    }
    return series;
}

std::optional<std::size_t> ExtendChartSeries(ChartSeries& series, const RecordStore& store, std::int32_t first,
                                             std::int32_t last) {
    // Clamped to the store; an empty range adds nothing, and the returned index equals the old
    // size.
    first = std::max<std::int32_t>(first, 1);
    last = std::min(last, store.RecordCount());
    const std::size_t firstAdded = series.keys.size();
    if (series.mode == ChartAxisMode::Record) {
        for (std::int32_t record = first; record <= last; ++record) AppendPoint(series, record, record, store.At(record));
        return firstAdded;
    }
    // Checked before anything is added, so a series that cannot be extended stays as it was.
    std::vector<TimedRecord> timed;
    std::int32_t withoutTime = 0;
    // Starts from the last key, so the first new record may not precede what is already drawn.
    double latest = series.keys.empty() ? -std::numeric_limits<double>::infinity() : series.keys.back();
    for (std::int32_t record = first; record <= last; ++record) {
        const std::optional<double> seconds = TimeKeyOfRecord(store.At(record));
        if (!seconds) {
            ++withoutTime;
            continue;
        }
        // An equal time is accepted, matching the stable order a rebuild would give; only an
        // earlier one forces a rebuild.
        if (*seconds < latest) return std::nullopt;
        latest = *seconds;
        timed.push_back({*seconds, record});
    }
    // Counted only after every record passed the order check, so a refused extension leaves the
    // count as it was.
    series.recordsWithoutTime += withoutTime;
    // Uses the stored limit; a series built from fewer than two stamps has limit 0 and gets no
    // breaks here.
    for (const TimedRecord& record : timed) AppendTimedPoint(series, record, store);
    return firstAdded;
}

std::optional<PointStatistics> ComputePointStatistics(std::span<const double> keys, std::span<const double> values,
                                                      double lower, double upper) {
    PointStatistics statistics;
    statistics.minimum = std::numeric_limits<double>::infinity();
    statistics.maximum = -std::numeric_limits<double>::infinity();
    double sum = 0;
    const std::size_t count = std::min(keys.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        // The negated range test also skips NaN keys, for which both comparisons fail.
        if (!(keys[i] >= lower && keys[i] <= upper) || !std::isfinite(values[i])) continue;
        statistics.minimum = std::min(statistics.minimum, values[i]);
        statistics.maximum = std::max(statistics.maximum, values[i]);
        sum += values[i];
        ++statistics.count;
    }
    if (statistics.count == 0) return std::nullopt;
    statistics.mean = sum / static_cast<double>(statistics.count);
    return statistics;
}

std::vector<double> RunningMean(std::span<const double> values, int window) {
    std::vector<double> means(values.begin(), values.end());
    if (window < 1) return means;
    const auto size = static_cast<std::size_t>(window);
    // The last `window` finite values of the current stretch, as a ring.
    std::vector<double> ring(size);
    std::size_t held = 0;
    std::size_t next = 0;
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double value = values[i];
        // A NaN keeps its copied NaN and empties the ring, so the next stretch starts afresh.
        if (std::isnan(value)) {
            held = next = 0;
            sum = 0;
            continue;
        }
        // An infinite value neither enters the ring nor ends the stretch; its position gets the
        // mean of the values held.
        if (std::isfinite(value)) {
            // Once the ring is full, the oldest value sits at `next`. With window 3, values 1, 2,
            // 3, 4 give means 1, 1.5, 2, 3.
            if (held == size) sum -= ring[next];
            else ++held;
            ring[next] = value;
            sum += value;
            next = (next + 1) % size;
        }
        means[i] = held == 0 ? kNaN : sum / static_cast<double>(held);
    }
    return means;
}

}  // namespace pelorin
