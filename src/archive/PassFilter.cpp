#include "archive/PassFilter.h"

#include <algorithm>

#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
constexpr std::size_t kDateLength = 10;

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
}

// The first millisecond the text names, and whether it named a whole day.
std::optional<std::int64_t> DateStartMs(std::string_view text, bool& wholeDay) {
    wholeDay = text.size() == kDateLength;
    const std::string full = wholeDay ? std::string(text) + " 00:00:00" : std::string(text);
    const auto microseconds = ParseUtcMicroseconds(full);
    if (!microseconds) return std::nullopt;
    return *microseconds / 1000;
}

bool SetDate(std::string_view text, bool isEnd, std::optional<std::int64_t>& ms) {
    ms.reset();
    const std::string_view trimmed = Trim(text, kSpaces);
    if (trimmed.empty()) return true;
    bool wholeDay = false;
    const auto start = DateStartMs(trimmed, wholeDay);
    if (!start) return false;
    // The last day named is included whole.
    ms = isEnd && wholeDay ? *start + kDayMs - 1 : *start;
    return true;
}

}  // namespace

bool PassFilter::SetFrom(std::string_view text) { return SetDate(text, false, fromMs_); }

bool PassFilter::SetTo(std::string_view text) { return SetDate(text, true, toMs_); }

void PassFilter::SetStation(std::string_view part) { station_ = Lowered(Trim(part, kSpaces)); }

bool PassFilter::Matches(const PassSummary& pass) const {
    if (fromMs_ && pass.endMs < *fromMs_) return false;
    if (toMs_ && pass.startMs > *toMs_) return false;
    if (station_.empty()) return true;
    return std::any_of(pass.stations.begin(), pass.stations.end(), [&](const std::string& station) {
        return Lowered(station).find(station_) != std::string::npos;
    });
}

}  // namespace pelorin
