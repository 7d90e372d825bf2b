#include "archive/ArchiveChartRange.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "archive/PassGap.h"

namespace pelorin {
namespace {

constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// Ends at `nowMs`, this long.
TimeRange Before(std::int64_t nowMs, std::int64_t lengthMs) { return {nowMs - lengthMs, nowMs}; }

// Each record time in the range.
template <typename Visit>
ArchiveResult EachRecordTime(MissionArchive& archive, TimeRange range, Visit visit) {
    return archive.ScanRecordTimes(range, [&](std::span<const std::int64_t> chunk, std::span<const double>) {
        for (const std::int64_t time : chunk) {
            if (time != kNoArchiveTime) visit(time);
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
    // Since launch: the first and last record time, in one pass.
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    ArchiveResult result = EachRecordTime(archive, TimeRange{}, [&](std::int64_t time) {
        first = std::min(first, time);
        last = std::max(last, time);
    });
    times = {1, 0};
    if (!result.Ok() || first > last) return result;
    times = {first, last};
    if (range.kind == Kind::SinceLaunch) return {};
    // The last pass: the records after the last gap longer than a pass gap,
    // looked for in a window before the last record that widens until a gap
    // is found or the window reaches the first (sorting all would take long).
    for (std::int64_t window = 6 * kHourMs;; window *= 4) {
        const TimeRange tail{std::max(first, last - window), last};
        std::vector<std::int64_t> recent;
        if (result = EachRecordTime(archive, tail, [&](std::int64_t time) { recent.push_back(time); }); !result.Ok()) {
            return result;
        }
        std::sort(recent.begin(), recent.end());
        for (std::size_t i = recent.size() - 1; i > 0; --i) {
            if (StartsNewPass(recent[i - 1], recent[i], kDefaultPassGapMs)) {
                times.fromMs = recent[i];
                return {};
            }
        }
        if (tail.fromMs == first) return {};
    }
}

}  // namespace pelorin
