#include "telemetry/LimitExcursions.h"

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
    const double adcsStatus = record.Values[ChannelTable::kAdcsStatusChannel];
    for (const std::size_t channel : limits_.CheckedChannels()) {
        const LimitVerdict verdict = ChannelTable::IsIdleAttitudeChannel(channel, adcsStatus)
                                         ? LimitVerdict{}
                                         : limits_.Check(channel, record.Values[channel]);
        if (!verdict.Out()) {
            open_[channel] = kNone;
            continue;
        }
        if (open_[channel] == kNone) {
            open_[channel] = excursions_.size();
            LimitExcursion& excursion = excursions_.emplace_back();
            excursion.channel = channel;
            excursion.colour = verdict.colour;
            excursion.side = verdict.side;
            excursion.firstRecord = position;
            excursion.firstTime = record.Timestamp;
            excursion.worstValue = record.Values[channel];
            excursion.worstRecord = position;
            ++begun;
        }
        Extend(excursions_[open_[channel]], position, record, verdict);
        if (verdict.colour > worst_) worst_ = verdict.colour;
    }
    return begun;
}

void LimitExcursions::Extend(LimitExcursion& excursion, std::int64_t position, const TelemetryRecord& record,
                             LimitVerdict verdict) {
    excursion.lastRecord = position;
    excursion.lastTime = record.Timestamp;
    const double value = record.Values[excursion.channel];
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

}  // namespace pelorin
