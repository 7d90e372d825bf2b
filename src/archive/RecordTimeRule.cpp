/*
 * Decides a frame's time from its receptions. VoicesOf cuts them to one earliest timed voice per
 * station, sorted by time. RecordTimeOf first looks for a majority near the median, and otherwise
 * falls back on the voice with the smallest order. The frame overload only maps an ArchiveFrame's
 * receptions to station indices and positions before applying the same rule.
 */
#include "archive/RecordTimeRule.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pelorin {
namespace {

// Each station's earliest timed reception, sorted by time.
std::vector<ReceptionTime> VoicesOf(std::span<const ReceptionTime> receptions) {
    std::vector<ReceptionTime> voices;
    for (const ReceptionTime& reception : receptions) {
        if (reception.timeMs == kNoArchiveTime) continue;
        const auto same = std::find_if(voices.begin(), voices.end(),
                                       [&](const ReceptionTime& voice) { return voice.station == reception.station; });
        // On equal times the smaller order wins, so the kept voice is the one the archive got
        // first.
        if (same == voices.end()) {
            voices.push_back(reception);
        } else if (reception.timeMs < same->timeMs ||
                   (reception.timeMs == same->timeMs && reception.order < same->order)) {
            *same = reception;
        }
    }
    // Order breaks ties, so the result does not depend on the order of the input.
    std::sort(voices.begin(), voices.end(), [](const ReceptionTime& a, const ReceptionTime& b) {
        return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.order < b.order;
    });
    return voices;
}

// The tolerance is inclusive: times exactly ten minutes apart still count as near.
bool Near(std::int64_t a, std::int64_t b) {
    // Unsigned: a time from a damaged input near either end does not overflow.
    const std::uint64_t apart = a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                                      : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    return apart <= static_cast<std::uint64_t>(kRecordTimeTolerance);
}

// The earliest voice within the tolerance of `centre`, and how many are.
std::pair<std::int64_t, std::size_t> EarliestNear(const std::vector<ReceptionTime>& voices, std::int64_t centre) {
    std::int64_t earliest = kNoArchiveTime;
    std::size_t count = 0;
    for (const ReceptionTime& voice : voices) {
        if (!Near(voice.timeMs, centre)) continue;
        // The voices are sorted by time, so the first near voice is the earliest.
        if (count++ == 0) earliest = voice.timeMs;
    }
    return {earliest, count};
}

}  // namespace

std::int64_t RecordTimeOf(std::span<const ReceptionTime> receptions) {
    const std::vector<ReceptionTime> voices = VoicesOf(receptions);
    if (voices.empty()) return kNoArchiveTime;
    // For an even count this takes the lower median. Example: voices at 0, 1 and 2 minutes and one
    // ten years off give index 1, so the median is 1 minute. Three voices lie near it, 2 * 3 > 4,
    // and the time is 0.
    const std::int64_t median = voices[(voices.size() - 1) / 2].timeMs;
    const auto [agreed, agreeing] = EarliestNear(voices, median);
    // Needs strictly more than half: two voices that disagree give a count of 1, and 2 > 2 fails.
    if (2 * agreeing > voices.size()) return agreed;
    // The fallback always finds a time, since the first voice is near itself.
    const auto first = std::min_element(voices.begin(), voices.end(), [](const ReceptionTime& a, const ReceptionTime& b) {
        return a.order < b.order;
    });
    return EarliestNear(voices, first->timeMs).first;
}

std::int64_t RecordTimeOf(const ArchiveFrame& frame) {
    std::vector<ReceptionTime> receptions;
    receptions.reserve(frame.receptions.size());
    for (std::size_t i = 0; i < frame.receptions.size(); ++i) {
        // A station is told by the first of its receptions in the frame.
        std::size_t station = 0;
        while (frame.receptions[station].station != frame.receptions[i].station) ++station;
        // The scan stops at i at the latest, so station is the index of the first reception with
        // that station, and the position i serves as the order.
        receptions.push_back({frame.receptions[i].timeMs, static_cast<std::int64_t>(station), static_cast<std::int64_t>(i)});
    }
    return RecordTimeOf(receptions);
}

}  // namespace pelorin
