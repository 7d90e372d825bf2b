#include "archive/ArchiveQueries.h"

#include <algorithm>
#include <numeric>

namespace pelorin {

ArchiveResult ReadChannel(MissionArchive& archive, std::size_t channel, TimeRange range, ChannelSeriesData& series) {
    series = {};
    ArchiveResult result = archive.ScanChannel(channel, range, [&](auto times, auto values) {
        series.timesMs.insert(series.timesMs.end(), times.begin(), times.end());
        series.values.insert(series.values.end(), values.begin(), values.end());
    });
    if (!result.Ok() || std::is_sorted(series.timesMs.begin(), series.timesMs.end())) return result;
    // Records that came out of time order: sort by time, stably.
    std::vector<std::size_t> order(series.timesMs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return series.timesMs[a] < series.timesMs[b]; });
    ChannelSeriesData sorted;
    sorted.timesMs.reserve(order.size());
    sorted.values.reserve(order.size());
    for (const std::size_t index : order) {
        sorted.timesMs.push_back(series.timesMs[index]);
        sorted.values.push_back(series.values[index]);
    }
    series = std::move(sorted);
    return result;
}

ArchiveResult ReduceChannel(MissionArchive& archive, std::size_t channel, TimeRange range, std::size_t bucketCount,
                            std::vector<ChannelBucket>& buckets) {
    buckets.assign(bucketCount, {});
    if (bucketCount == 0) return {};
    // In floating point: a range of the whole mission overflows no integer then.
    const double from = static_cast<double>(range.fromMs);
    const double width = (static_cast<double>(range.toMs) - from + 1) / static_cast<double>(bucketCount);
    return archive.ScanChannel(channel, range, [&](auto times, auto values) {
        for (std::size_t i = 0; i < times.size(); ++i) {
            auto index = static_cast<std::size_t>((static_cast<double>(times[i]) - from) / width);
            index = std::min(index, bucketCount - 1);
            ChannelBucket& bucket = buckets[index];
            const double value = values[i];
            if (bucket.count == 0) {
                bucket.min = bucket.max = value;
            } else {
                bucket.min = std::min(bucket.min, value);
                bucket.max = std::max(bucket.max, value);
            }
            ++bucket.count;
        }
    });
}

ArchiveResult ListPasses(MissionArchive& archive, TimeRange range, std::int64_t gapMs, std::vector<PassSummary>& passes) {
    passes.clear();
    std::vector<std::int64_t> times;
    ArchiveResult result = archive.ScanRecordTimes(range, [&](auto chunk, auto) {
        times.insert(times.end(), chunk.begin(), chunk.end());
    });
    if (!result.Ok()) return result;
    std::sort(times.begin(), times.end());
    for (const std::int64_t time : times) {
        if (passes.empty() || time - passes.back().endMs > gapMs) passes.push_back({time, time, 0, {}});
        passes.back().endMs = time;
        ++passes.back().records;
    }
    result = archive.ScanRecordStations(range, [&](std::int64_t time, const std::string& station) {
        // The pass whose start is the last at or before the record's time.
        auto pass = std::upper_bound(passes.begin(), passes.end(), time,
                                     [](std::int64_t t, const PassSummary& p) { return t < p.startMs; });
        if (pass == passes.begin()) return;
        std::vector<std::string>& stations = std::prev(pass)->stations;
        if (std::find(stations.begin(), stations.end(), station) == stations.end()) stations.push_back(station);
    });
    for (PassSummary& pass : passes) std::sort(pass.stations.begin(), pass.stations.end());
    return result;
}

}  // namespace pelorin
