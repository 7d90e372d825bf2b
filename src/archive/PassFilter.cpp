/*
 * Holds the pass list's filter: optional first and last bounds in UTC milliseconds parsed from
 * typed text, and a lowercased part of a station name; Matches keeps a pass that overlaps the
 * bounds and lists a station containing that part.
 */
#include "archive/PassFilter.h"

#include <algorithm>

#include "archive/ArchiveTypes.h"
#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    // Only ASCII capitals are lowered; other bytes, UTF-8 ones included, pass unchanged.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
}

// An empty text sets no bound; a date alone is its whole day.
bool SetDate(std::string_view text, RangeEnd end, std::optional<std::int64_t>& ms) {
    // Cleared first, so text that fails to parse leaves no bound rather than the previous one.
    ms.reset();
    if (Trim(text, kSpaces).empty()) return true;
    const auto microseconds = ParseTypedTime(text, end);
    if (!microseconds) return false;
    // A start bound is rounded up and an end bound down to whole milliseconds, so neither reaches
    // past what was typed.
    ms = end == RangeEnd::End ? FloorMilliseconds(*microseconds) : CeilMilliseconds(*microseconds);
    return true;
}

}  // namespace

bool PassFilter::SetFrom(std::string_view text) { return SetDate(text, RangeEnd::Start, fromMs_); }

bool PassFilter::SetTo(std::string_view text) { return SetDate(text, RangeEnd::End, toMs_); }

void PassFilter::SetStation(std::string_view part) { station_ = Lowered(Trim(part, kSpaces)); }

bool PassFilter::Matches(const PassSummary& pass) const {
    // A pass is out only if it ends before the first bound or starts after the last; touching a
    // bound counts as overlapping.
    if (fromMs_ && pass.endMs < *fromMs_) return false;
    if (toMs_ && pass.startMs > *toMs_) return false;
    if (station_.empty()) return true;
    return std::any_of(pass.stations.begin(), pass.stations.end(), [&](const std::string& station) {
        return Lowered(station).find(station_) != std::string::npos;
    });
}

}  // namespace pelorin
