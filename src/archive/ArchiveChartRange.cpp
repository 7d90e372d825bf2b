#include "archive/ArchiveChartRange.h"

#include <algorithm>
#include <vector>

#include "archive/ArchiveQueries.h"

namespace pelorin {
namespace {

constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// Ends at `nowMs`, this long.
TimeRange Before(std::int64_t nowMs, std::int64_t lengthMs) { return {nowMs - lengthMs, nowMs}; }

// The time of every record that has one.
ArchiveResult RecordTimes(MissionArchive& archive, std::vector<std::int64_t>& times) {
    return archive.ScanRecordTimes(TimeRange{}, [&](std::span<const std::int64_t> chunk, std::span<const double>) {
        for (const std::int64_t time : chunk) {
            if (time != kNoArchiveTime) times.push_back(time);
        }
    });
}

}  // namespace

ArchiveResult ResolveArchiveChartRange(MissionArchive& archive, const ArchiveChartRange& range, std::int64_t nowMs,
                                       TimeRange& times) {
    using Kind = ArchiveChartRange::Kind;
    switch (range.kind) {
        case Kind::Typed: times = {range.fromMs, range.toMs}; return {};
        case Kind::Last24Hours: times = Before(nowMs, kDayMs); return {};
        case Kind::Last7Days: times = Before(nowMs, 7 * kDayMs); return {};
        case Kind::Last30Days: times = Before(nowMs, 30 * kDayMs); return {};
        case Kind::LastPass:
        case Kind::SinceLaunch: break;
    }
    std::vector<std::int64_t> all;
    if (ArchiveResult result = RecordTimes(archive, all); !result.Ok()) return result;
    times = {1, 0};
    if (all.empty()) return {};
    std::sort(all.begin(), all.end());
    times = {all.front(), all.back()};
    if (range.kind == Kind::SinceLaunch) return {};
    // The pass begins after the last gap longer than a pass gap.
    for (std::size_t i = all.size() - 1; i > 0; --i) {
        if (all[i] - all[i - 1] > kDefaultPassGapMs) {
            times.fromMs = all[i];
            break;
        }
    }
    return {};
}

}  // namespace pelorin
