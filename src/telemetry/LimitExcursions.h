#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/ChannelLimits.h"

namespace pelorin {

// A stretch of consecutive records in which one channel was out of limits.
struct LimitExcursion {
    std::size_t channel = 0;
    // The worst colour of the stretch, and the side of its worst value.
    LimitColour colour = LimitColour::Yellow;
    LimitSide side = LimitSide::None;
    // Record numbers from 1, as the window and the tool count them.
    std::int64_t firstRecord = 0;
    std::int64_t lastRecord = 0;
    std::string firstTime;
    std::string lastTime;
    // The value furthest out: the lowest below, the highest above, the
    // first state of the worst colour.
    double worstValue = 0;
    std::int64_t worstRecord = 0;
};

// Follows records as they come and keeps every excursion of every channel,
// in the order they began.
class LimitExcursions {
public:
    explicit LimitExcursions(const LimitSet& limits) : limits_(limits) { open_.fill(kNone); }

    // Takes the record numbered `position` (from 1, consecutive); returns
    // how many excursions it began (they are the last of Excursions()).
    std::size_t Take(std::int64_t position, const TelemetryRecord& record);

    const std::vector<LimitExcursion>& Excursions() const;
    // The worst colour of them all; green when there is none.
    LimitColour WorstColour() const { return worst_; }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    void Extend(LimitExcursion& excursion, std::int64_t position, const TelemetryRecord& record, LimitVerdict verdict);

    const LimitSet& limits_;
    // The last times of excursions still going on are filled in when asked:
    // copying a time per channel and record would cost more than the check.
    mutable std::vector<LimitExcursion> excursions_;
    // The stamps of the record taken last and of the one before it.
    std::string currentStamp_;
    std::string previousStamp_;
    // The index of each channel's excursion that the last record continued.
    std::array<std::size_t, kChannelCount> open_{};
    // Bit N set while channel N's excursion goes on.
    std::uint64_t openMask_ = 0;
    LimitColour worst_ = LimitColour::Green;
};

}  // namespace pelorin
