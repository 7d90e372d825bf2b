/*
 * Fetches one level of an archive chart: resolves its time range, counts the records in it, then
 * reads either a per-column minimum and maximum envelope, channel by channel, when there are more
 * records than columns, or else the records themselves. Cancellation is checked between the steps
 * and ends the fetch as a Cancelled failure. The level is reset at the start, so after a failure
 * it holds only what was filled before it.
 */
#include "archive/ArchiveChartLevel.h"

#include <algorithm>

#include "archive/MinMaxBuckets.h"

namespace pelorin {
namespace {

// Reads one channel into every column's row `row`; the first channel read
// also gives the columns their counts and times.
ArchiveResult ScanIntoBuckets(MissionArchive& archive, std::size_t channel, std::size_t row, TimeRange range,
                              std::vector<ArchiveChartBucket>& buckets, const std::function<bool()>& cancelled) {
    MinMaxBuckets reduced(range, buckets.size());
    ArchiveResult result =
        archive.ScanChannel(channel, range, [&](std::span<const std::int64_t> times, std::span<const double> values) {
            // The scan cannot be stopped from here; a cancelled one reads on but does nothing.
            if (!cancelled()) reduced.Add(times, values);
        });
    if (!result.Ok()) return result;
    for (std::size_t column = 0; column < buckets.size(); ++column) {
        const ChannelBucket& bucket = reduced.Buckets()[column];
        ArchiveChartBucket& chart = buckets[column];
        // Only the first channel sets counts and times, since every channel is scanned over the
        // same range; later ones add only their minima and maxima in their own row.
        if (row == 0) {
            chart.firstMs = bucket.firstMs;
            chart.lastMs = bucket.lastMs;
            chart.count = bucket.count;
        }
        chart.minima[row] = bucket.min;
        chart.maxima[row] = bucket.max;
    }
    return {};
}

ArchiveResult FetchEnvelope(MissionArchive& archive, const ArchiveChartQuery& query,
                            const std::function<bool()>& cancelled, ArchiveChartLevel& level) {
    // At least one column, even when the query asks for zero or fewer.
    const std::size_t columns = static_cast<std::size_t>(std::max(query.columns, 1));
    std::vector<ArchiveChartBucket> buckets(columns);
    for (ArchiveChartBucket& bucket : buckets) {
        bucket.minima.resize(query.channels.size());
        bucket.maxima.resize(query.channels.size());
    }
    for (std::size_t row = 0; row < query.channels.size(); ++row) {
        if (cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
        ArchiveResult result = ScanIntoBuckets(archive, query.channels[row], row, level.range, buckets, cancelled);
        if (!result.Ok()) return result;
    }
    if (cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
    level.recordCount = 0;
    // Columns with no records are dropped, so level.buckets may be shorter than the column count;
    // the counts of those kept add up to the level's record count.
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
    // A part given in the query is used as it stands, in place of resolving the query's range.
    if (query.part) {
        level.range = *query.part;
    } else if (ArchiveResult result = ResolveArchiveChartRange(archive, query.range, nowMs, level.range); !result.Ok()) {
        return result;
    }
    // An empty range, its start after its end, is not an error: the level stays empty.
    if (level.range.fromMs > level.range.toMs) return {};
    if (cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
    // Counting reads only the blocks' times, an eighth of a channel's values
    // or less: cheaper than an envelope read in vain.
    std::int64_t count = 0;
    if (ArchiveResult result = CountRecords(archive, level.range, count); !result.Ok()) return result;
    if (cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
    // More records than columns calls for an envelope: with 800 columns, 5000 records give min-max
    // buckets, while 300 are read one by one.
    if (count > std::max(query.columns, 1)) {
        level.envelope = true;
        return FetchEnvelope(archive, query, cancelled, level);
    }
    level.records.reserve(static_cast<std::size_t>(count));
    ArchiveResult result = archive.ReadRecords(level.range, [&](const ArchivedRecord& record) {
        // A record without a time is not kept, and the callback returns false for it as it does
        // once cancelling is asked for.
        if (record.timeMs == kNoArchiveTime) return false;
        level.records.push_back(record);
        return !cancelled();
    });
    // When the read returned Ok but cancelling was asked for, the level is reported as cancelled,
    // not as a short read.
    if (result.Ok() && cancelled()) return ArchiveResult::Failed(ArchiveFault::Cancelled, kArchiveChartCancelled);
    level.recordCount = static_cast<std::int64_t>(level.records.size());
    return result;
}

}  // namespace pelorin
