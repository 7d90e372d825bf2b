#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelorin {

// The stretch of the mission a chart over the archive shows: one relative
// to now or to the records, or two times typed in UTC.
struct ChartArchiveRange {
    enum class Kind { LastPass, Last24Hours, Last7Days, Last30Days, SinceLaunch, Typed };
    Kind kind = Kind::LastPass;
    // Typed only: milliseconds since 1970 in UTC, both ends included.
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;

    friend bool operator==(const ChartArchiveRange&, const ChartArchiveRange&) = default;
};

// "last pass", "last 24 h", "last 7 days", "last 30 days", "since launch";
// empty for a typed range.
std::string_view ChartArchiveRangeName(ChartArchiveRange::Kind kind);
// The relative range of such a name, or nothing.
std::optional<ChartArchiveRange> ChartArchiveRangeNamed(std::string_view name);

}  // namespace pelorin
