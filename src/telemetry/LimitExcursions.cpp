/*
 * Tracks runs of consecutive records in which a channel is out of limits. Take gets the mask of
 * channels out now, closes the runs of channels back in, opens excursions for channels newly out,
 * and has Extend update each open run's worst colour and value. open_ and openMask_ hold each open
 * run's index and presence; Excursions() writes the latest stamp into open runs before returning
 * them.
 */
#include "telemetry/LimitExcursions.h"

#include <bit>

namespace pelorin {
namespace {

// True when `value` on `side` lies further out than the worst so far.
bool IsFurtherOut(double value, LimitSide side, double worst) {
    if (side == LimitSide::Low) return value < worst;
    if (side == LimitSide::High) return value > worst;
    return false;
}

}  // namespace

std::size_t LimitExcursions::Take(std::int64_t position, const TelemetryRecord& record) {
    std::size_t begun = 0;
    // The swap keeps the previous stamp without a copy: a run that ends now last held at that
    // record.
    previousStamp_.swap(currentStamp_);
    currentStamp_ = record.Timestamp;
    const std::uint64_t out = limits_.OutMask(record);
    // Only the channels out now or until now need more than the mask.
    for (std::uint64_t visit = out | openMask_; visit != 0; visit &= visit - 1) {
        // visit &= visit - 1 clears the lowest set bit, so mask 0b1010 visits channel 1, then
        // channel 3.
        const auto channel = static_cast<std::size_t>(std::countr_zero(visit));
        const std::uint64_t bit = std::uint64_t{1} << channel;
        if ((out & bit) == 0) {
            excursions_[open_[channel]].lastTime = previousStamp_;
            open_[channel] = kNone;
            openMask_ &= ~bit;
            continue;
        }
        const LimitVerdict verdict = limits_.Check(channel, record.Values[channel]);
        if ((openMask_ & bit) == 0) {
            open_[channel] = excursions_.size();
            openMask_ |= bit;
            LimitExcursion& excursion = excursions_.emplace_back();
            excursion.channel = channel;
            excursion.colour = verdict.colour;
            excursion.side = verdict.side;
            excursion.firstRecord = position;
            excursion.firstTime = currentStamp_;
            excursion.worstValue = record.Values[channel];
            excursion.worstRecord = position;
            ++begun;
        }
        // For a run just opened, Extend only sets lastRecord, since its value is not further out
        // than itself.
        Extend(excursions_[open_[channel]], position, record, verdict);
        if (verdict.colour > worst_) worst_ = verdict.colour;
    }
    return begun;
}

void LimitExcursions::Extend(LimitExcursion& excursion, std::int64_t position, const TelemetryRecord& record,
                             LimitVerdict verdict) {
    excursion.lastRecord = position;
    const double value = record.Values[excursion.channel];
    // A worse colour always takes over; at the same colour only a further value on the same side
    // does, so with side None the first value stays.
    const bool worseColour = verdict.colour > excursion.colour;
    const bool sameColourFurther = verdict.colour == excursion.colour && verdict.side == excursion.side &&
                                   IsFurtherOut(value, verdict.side, excursion.worstValue);
    if (worseColour || sameColourFurther) {
        excursion.colour = verdict.colour;
        excursion.side = verdict.side;
        excursion.worstValue = value;
        excursion.worstRecord = position;
    }
}

const std::vector<LimitExcursion>& LimitExcursions::Excursions() const {
    for (const std::size_t open : open_) {
        if (open != kNone) excursions_[open].lastTime = currentStamp_;
    }
    return excursions_;
}

}  // namespace pelorin
