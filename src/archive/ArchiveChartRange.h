#pragma once

#include <cstdint>

#include "archive/MissionArchive.h"
#include "telemetry/ChartArchiveRange.h"

namespace pelorin {

using ArchiveChartRange = ChartArchiveRange;

// The times the range stands for now: a relative one ends at `nowMs`; the
// last pass is the records after the last gap that starts a new pass
// (StartsNewPass, kDefaultPassGapMs); since launch runs from the first
// record to the last. An archive without records gives an empty range (from
// above to) for those two.
ArchiveResult ResolveArchiveChartRange(MissionArchive& archive, const ArchiveChartRange& range, std::int64_t nowMs,
                                       TimeRange& times);

}  // namespace pelorin
