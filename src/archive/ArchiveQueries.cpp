/*
 * Answers channel and pass questions by scanning a MissionArchive and shaping what the scans give.
 * ReadChannel gathers a channel's times and values, and sorts them only when they came out of
 * order. ReduceChannel feeds the same scan into MinMaxBuckets. ListPasses sorts every record time
 * in the range, splits them into passes wherever StartsNewPass sees a gap, then adds stations and
 * origins from a second scan. FindPassAt calls ListPasses on an ever wider window around one time
 * until the pass it finds is closed off on both sides.
 */
#include "archive/ArchiveQueries.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace pelorin {
namespace {

template <typename T>
void AddOnce(std::vector<T>& items, const T& item) {
    if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
}

}  // namespace

ArchiveResult ReadChannel(MissionArchive& archive, std::size_t channel, TimeRange range, ChannelSeriesData& series) {
    series = {};
    ArchiveResult result = archive.ScanChannel(channel, range, [&](auto times, auto values) {
        series.timesMs.insert(series.timesMs.end(), times.begin(), times.end());
        series.values.insert(series.values.end(), values.begin(), values.end());
    });
    // Sorting happens only after a scan that worked and only when the times are out of order; a
    // failed scan returns whatever it had gathered, unsorted.
    if (!result.Ok() || std::is_sorted(series.timesMs.begin(), series.timesMs.end())) return result;
    // Records that came out of time order: sort by time, stably.
    std::vector<std::size_t> order(series.timesMs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorting indices rather than the two vectors keeps each time paired with its value, and the
    // stable sort keeps equal times in scan order.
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
    buckets.clear();
    // With no buckets asked for, the channel is not scanned at all.
    if (bucketCount == 0) return {};
    MinMaxBuckets reduced(range, bucketCount);
    ArchiveResult result =
        archive.ScanChannel(channel, range, [&](auto times, auto values) { reduced.Add(times, values); });
    buckets = reduced.TakeBuckets();
    return result;
}

ArchiveResult ListPasses(MissionArchive& archive, TimeRange range, std::int64_t gapMs, std::vector<PassSummary>& passes) {
    passes.clear();
    std::vector<std::int64_t> times;
    ArchiveResult result = archive.ScanRecordTimes(range, [&](auto chunk, auto) {
        times.insert(times.end(), chunk.begin(), chunk.end());
    });
    if (!result.Ok()) return result;
    // Sorting the times first lets each one either extend the last pass or open a new one.
    std::sort(times.begin(), times.end());
    for (const std::int64_t time : times) {
        if (passes.empty() || StartsNewPass(passes.back().endMs, time, gapMs)) {
            passes.push_back({time, time, 0, {}, {}});
        }
        passes.back().endMs = time;
        ++passes.back().records;
    }
    // Points into `passes`, which the second scan never resizes, so the pointer stays valid
    // between receptions.
    PassSummary* last = nullptr;
    result = archive.ScanRecordStations(range, [&](std::int64_t time, const std::string& station,
                                                   ReceptionOrigin origin, const std::string& originName) {
        // The pass whose start is the last at or before the record's time;
        // receptions come mostly in time order, so mostly the last one's.
        if (last == nullptr || !last->Contains(time)) {
            // upper_bound finds the first pass that starts after the time, so the pass before it
            // is the last one starting at or before it.
            auto pass = std::upper_bound(passes.begin(), passes.end(), time,
                                         [](std::int64_t t, const PassSummary& p) { return t < p.startMs; });
            // A reception earlier than every pass start belongs to no pass and is dropped.
            if (pass == passes.begin()) return;
            last = &*std::prev(pass);
        }
        AddOnce(last->stations, station);
        if (std::none_of(last->origins.begin(), last->origins.end(), [&](const PassOrigin& known) {
                return known.kind == origin && known.name == originName;
            })) {
            last->origins.push_back({origin, originName});
        }
    });
    // PassOrigin's defaulted <=> orders origins by kind, then by name.
    for (PassSummary& pass : passes) {
        std::sort(pass.stations.begin(), pass.stations.end());
        std::sort(pass.origins.begin(), pass.origins.end());
    }
    return result;
}

ArchiveResult FindPassAt(MissionArchive& archive, std::int64_t timeMs, std::int64_t gapMs, PassSummary& pass) {
    pass = {};
    // A window around the time that grows until the pass found ends inside
    // it by more than a gap on both sides: then no record beyond belongs to it.
    std::int64_t reach = std::max<std::int64_t>(gapMs, 1) * 36;
    for (;;) {
        // Clamped to the whole mission's ends without stepping past them.
        const TimeRange whole;
        // Each end is compared before any subtraction or addition happens, so a time near either
        // end of the mission never overflows.
        const TimeRange window{timeMs < whole.fromMs + reach ? whole.fromMs : timeMs - reach,
                               timeMs > whole.toMs - reach ? whole.toMs : timeMs + reach};
        std::vector<PassSummary> passes;
        if (ArchiveResult result = ListPasses(archive, window, gapMs, passes); !result.Ok()) return result;
        const auto found = std::find_if(passes.begin(), passes.end(),
                                        [&](const PassSummary& p) { return p.Contains(timeMs); });
        // No pass holds the time, so `pass` stays default, with zero records.
        if (found == passes.end()) return {};
        // A window edge at the mission's end counts as closed, since no record can lie beyond it.
        const bool startsInside = window.fromMs == whole.fromMs || StartsNewPass(window.fromMs, found->startMs, gapMs);
        const bool endsInside = window.toMs == whole.toMs || StartsNewPass(found->endMs, window.toMs, gapMs);
        if (startsInside && endsInside) {
            pass = *found;
            return {};
        }
        // The reach grows fourfold (36000, 144000, 576000 …) and is capped at half the largest
        // int64, so neither reach * 4 nor the window arithmetic overflows.
        reach = reach > std::numeric_limits<std::int64_t>::max() / 4 ? std::numeric_limits<std::int64_t>::max() / 2
                                                                      : reach * 4;
    }
}

}  // namespace pelorin
