#include "archive/ArchiveChartLevel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelorin {
namespace {

// Cuts the range into `count` buckets of equal time, as ReduceChannel does.
class BucketIndex {
public:
    BucketIndex(TimeRange range, std::size_t count)
        : from_(static_cast<double>(range.fromMs)),
          width_((static_cast<double>(range.toMs) - from_ + 1) / static_cast<double>(count)),
          last_(count - 1) {}
    std::size_t Of(std::int64_t timeMs) const {
        const double at = (static_cast<double>(timeMs) - from_) / width_;
        return at <= 0 ? 0 : std::min(static_cast<std::size_t>(at), last_);
    }

private:
    double from_;
    double width_;
    std::size_t last_;
};

// Reads one channel into every bucket's row `row`; the first channel read
// also counts the records and keeps their times.
ArchiveResult ScanIntoBuckets(MissionArchive& archive, std::size_t channel, std::size_t row, bool first,
                              TimeRange range, const BucketIndex& index, std::vector<ArchiveChartBucket>& buckets,
                              const std::function<bool()>& cancelled) {
    return archive.ScanChannel(channel, range, [&](std::span<const std::int64_t> times, std::span<const double> values) {
        // The scan cannot be stopped from here; a cancelled one reads on but does nothing.
        if (cancelled()) return;
        for (std::size_t i = 0; i < times.size(); ++i) {
            ArchiveChartBucket& bucket = buckets[index.Of(times[i])];
            const double value = values[i];
            if (first) {
                if (bucket.count == 0) {
                    bucket.firstMs = bucket.lastMs = times[i];
                } else {
                    bucket.firstMs = std::min(bucket.firstMs, times[i]);
                    bucket.lastMs = std::max(bucket.lastMs, times[i]);
                }
                ++bucket.count;
            }
            double& least = bucket.minima[row];
            double& greatest = bucket.maxima[row];
            // NaN stays out of both, as the chart's statistics leave it out.
            if (value < least || std::isnan(least)) least = value;
            if (value > greatest || std::isnan(greatest)) greatest = value;
        }
    });
}

ArchiveResult FetchEnvelope(MissionArchive& archive, const ArchiveChartQuery& query,
                            const std::function<bool()>& cancelled, ArchiveChartLevel& level) {
    const std::size_t columns = static_cast<std::size_t>(std::max(query.columns, 1));
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::vector<ArchiveChartBucket> buckets(columns);
    for (ArchiveChartBucket& bucket : buckets) {
        bucket.minima.assign(query.channels.size(), kNaN);
        bucket.maxima.assign(query.channels.size(), kNaN);
    }
    const BucketIndex index(level.range, columns);
    for (std::size_t row = 0; row < query.channels.size(); ++row) {
        if (cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
        ArchiveResult result =
            ScanIntoBuckets(archive, query.channels[row], row, row == 0, level.range, index, buckets, cancelled);
        if (!result.Ok()) return result;
    }
    if (cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
    level.recordCount = 0;
    for (ArchiveChartBucket& bucket : buckets) {
        if (bucket.count == 0) continue;
        level.recordCount += bucket.count;
        level.buckets.push_back(std::move(bucket));
    }
    return {};
}

ArchiveResult CountRecords(MissionArchive& archive, TimeRange range, std::int64_t& count) {
    count = 0;
    return archive.ScanRecordTimes(range, [&](std::span<const std::int64_t> times, std::span<const double>) {
        count += static_cast<std::int64_t>(times.size());
    });
}

}  // namespace

ArchiveResult FetchArchiveChartLevel(MissionArchive& archive, const ArchiveChartQuery& query, std::int64_t nowMs,
                                     const std::function<bool()>& cancelled, ArchiveChartLevel& level) {
    level = {};
    level.query = query;
    if (query.part) {
        level.range = *query.part;
    } else if (ArchiveResult result = ResolveArchiveChartRange(archive, query.range, nowMs, level.range); !result.Ok()) {
        return result;
    }
    if (level.range.fromMs > level.range.toMs) return {};
    if (cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
    // Counting reads only the blocks' times, an eighth of a channel's values
    // or less: cheaper than an envelope read in vain.
    std::int64_t count = 0;
    if (ArchiveResult result = CountRecords(archive, level.range, count); !result.Ok()) return result;
    if (cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
    if (count > std::max(query.columns, 1)) {
        level.envelope = true;
        return FetchEnvelope(archive, query, cancelled, level);
    }
    level.records.reserve(static_cast<std::size_t>(count));
    ArchiveResult result = archive.ReadRecords(level.range, [&](const ArchivedRecord& record) {
        if (record.timeMs == kNoArchiveTime) return false;
        level.records.push_back(record);
        return !cancelled();
    });
    if (result.Ok() && cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
    level.recordCount = static_cast<std::int64_t>(level.records.size());
    return result;
}

}  // namespace pelorin
