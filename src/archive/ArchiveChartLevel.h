#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "archive/ArchiveChartRange.h"
#include "archive/MissionArchive.h"

namespace pelorin {

// What a chart over the archive asks for: its channels over a stretch of
// the mission, drawn over `columns` pixel columns. The whole stretch is
// named by `range` (resolved when fetched); a part of it, zoomed into, by
// `part`.
struct ArchiveChartQuery {
    std::vector<std::size_t> channels;
    ArchiveChartRange range;
    std::optional<TimeRange> part;
    int columns = 0;

    friend bool operator==(const ArchiveChartQuery& a, const ArchiveChartQuery& b) {
        return a.channels == b.channels && a.range == b.range && a.columns == b.columns &&
               a.part.has_value() == b.part.has_value() &&
               (!a.part || (a.part->fromMs == b.part->fromMs && a.part->toMs == b.part->toMs));
    }
};

// A column of records: their earliest and latest time and, per charted
// channel, their least and greatest value.
struct ArchiveChartBucket {
    std::int64_t firstMs = 0;
    std::int64_t lastMs = 0;
    std::int64_t count = 0;
    std::vector<double> minima;
    std::vector<double> maxima;
};

// One level of detail of the archive over a stretch: every record (all its
// channels and stations) where the stretch holds no more records than it
// has columns, else the columns' min/max buckets that hold records.
struct ArchiveChartLevel {
    ArchiveChartQuery query;
    // The stretch the level covers, both ends included.
    TimeRange range;
    bool envelope = false;
    // Not envelope: in ascending time.
    std::vector<ArchivedRecord> records;
    // Envelope: the buckets with records, in ascending time.
    std::vector<ArchiveChartBucket> buckets;
    std::int64_t recordCount = 0;
};

// Fetches the level the query asks for at `nowMs`; callable on any thread
// with an archive of its own. `cancelled` is asked between reads: once it
// says true the fetch stops and reports "cancelled".
ArchiveResult FetchArchiveChartLevel(MissionArchive& archive, const ArchiveChartQuery& query, std::int64_t nowMs,
                                     const std::function<bool()>& cancelled, ArchiveChartLevel& level);

// The words FetchArchiveChartLevel reports a cancelled fetch with.
inline constexpr const char* kArchiveChartCancelled = "cancelled";

}  // namespace pelorin
