#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/MinMaxBuckets.h"
#include "archive/MissionArchive.h"
#include "archive/PassGap.h"

namespace pelorin {

// One channel's values in ascending time.
struct ChannelSeriesData {
    std::vector<std::int64_t> timesMs;
    std::vector<double> values;
};

// Where receptions came from: a capture file, a network export or a live
// link, with the file's name or the link's address.
struct PassOrigin {
    ReceptionOrigin kind = ReceptionOrigin::CaptureFile;
    std::string name;

    auto operator<=>(const PassOrigin&) const = default;
};

// Records grouped where no gap between neighbours exceeds the pass gap
// (StartsNewPass).
struct PassSummary {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::int64_t records = 0;
    // In alphabetical order.
    std::vector<std::string> stations;
    // By kind, then name.
    std::vector<PassOrigin> origins;

    bool Contains(std::int64_t timeMs) const { return timeMs >= startMs && timeMs <= endMs; }
};

// One channel's values over the range, in ascending time (equal times in
// the order the records came).
ArchiveResult ReadChannel(MissionArchive& archive, std::size_t channel, TimeRange range, ChannelSeriesData& series);

// One channel over the range reduced to `bucketCount` buckets of equal
// time (MinMaxBuckets); the range must be finite.
ArchiveResult ReduceChannel(MissionArchive& archive, std::size_t channel, TimeRange range, std::size_t bucketCount,
                            std::vector<ChannelBucket>& buckets);

// The passes in the range, in ascending time.
ArchiveResult ListPasses(MissionArchive& archive, TimeRange range, std::int64_t gapMs, std::vector<PassSummary>& passes);

// The whole pass that holds a record of time `timeMs` (records outside the
// range asked for are looked at as far as the pass reaches); nothing found
// leaves `pass` with no records.
ArchiveResult FindPassAt(MissionArchive& archive, std::int64_t timeMs, std::int64_t gapMs, PassSummary& pass);

}  // namespace pelorin
