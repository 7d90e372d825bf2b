/*
 * Maps the five relative archive ranges to their display names and back through the one table
 * kNames. A typed range has no entry, so it gets an empty name and no name finds it.
 */
#include "telemetry/ChartArchiveRange.h"

#include <array>
#include <utility>

namespace pelorin {
namespace {

using Kind = ChartArchiveRange::Kind;

constexpr std::array<std::pair<Kind, std::string_view>, 5> kNames{{
    {Kind::LastPass, "last pass"},
    {Kind::Last24Hours, "last 24 h"},
    {Kind::Last7Days, "last 7 days"},
    {Kind::Last30Days, "last 30 days"},
    {Kind::SinceLaunch, "since launch"},
}};

}  // namespace

std::string_view ChartArchiveRangeName(Kind kind) {
    for (const auto& [named, name] : kNames) {
        if (named == kind) return name;
    }
    return {};
}

std::optional<ChartArchiveRange> ChartArchiveRangeNamed(std::string_view name) {
    for (const auto& [kind, known] : kNames) {
        // The times stay zero, since only a typed range uses them.
        if (known == name) return ChartArchiveRange{kind, 0, 0};
    }
    return std::nullopt;
}

}  // namespace pelorin
