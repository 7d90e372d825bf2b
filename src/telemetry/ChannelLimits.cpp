#include "telemetry/ChannelLimits.h"

#include <algorithm>
#include <cmath>

#include "telemetry/DisplayText.h"
#include "telemetry/StateNames.h"

namespace pelorin {
namespace {

bool IsBelow(double value, const std::optional<LimitBound>& bound) {
    return bound && (value < bound->value || (bound->inclusive && value == bound->value));
}

bool IsAbove(double value, const std::optional<LimitBound>& bound) {
    return bound && (value > bound->value || (bound->inclusive && value == bound->value));
}

LimitVerdict CheckState(const ChannelLimit& limit, double value) {
    // A value that is no known state has no colour of its own.
    if (!(value >= 0) || value != std::floor(value) || value >= static_cast<double>(limit.stateColours.size())) {
        return {};
    }
    const LimitColour colour = limit.stateColours[static_cast<std::size_t>(value)];
    return {colour, colour == LimitColour::Green ? LimitSide::None : LimitSide::State};
}

std::string NumberText(double value, char decimalSeparator) {
    std::string text;
    AppendSignificantNumber(text, value);
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return text;
}

}  // namespace

const std::optional<LimitBound>& ChannelLimit::BoundOf(LimitColour colour, LimitSide side) const {
    static const std::optional<LimitBound> kNone;
    const bool red = colour == LimitColour::Red;
    if (side == LimitSide::Low) return red ? redLow : yellowLow;
    if (side == LimitSide::High) return red ? redHigh : yellowHigh;
    return kNone;
}

const ChannelLimit& LimitSet::Of(std::size_t channel) const {
    static const ChannelLimit kNoLimit;
    return channel < kChannelCount ? limits_[channel] : kNoLimit;
}

void LimitSet::Set(std::size_t channel, ChannelLimit limit) {
    if (channel >= kChannelCount) return;
    limits_[channel] = std::move(limit);
    checked_.clear();
    for (std::size_t each = 0; each < kChannelCount; ++each) {
        if (limits_[each].Any()) checked_.push_back(each);
    }
}

LimitVerdict LimitSet::Check(std::size_t channel, double value) const {
    const ChannelLimit& limit = Of(channel);
    if (!limit.stateColours.empty()) return CheckState(limit, value);
    if (IsBelow(value, limit.redLow)) return {LimitColour::Red, LimitSide::Low};
    if (IsAbove(value, limit.redHigh)) return {LimitColour::Red, LimitSide::High};
    if (IsBelow(value, limit.yellowLow)) return {LimitColour::Yellow, LimitSide::Low};
    if (IsAbove(value, limit.yellowHigh)) return {LimitColour::Yellow, LimitSide::High};
    return {};
}

std::array<LimitVerdict, kChannelCount> LimitSet::CheckRecord(const TelemetryRecord& record) const {
    std::array<LimitVerdict, kChannelCount> verdicts{};
    const double adcsStatus = record.Values[ChannelTable::kAdcsStatusChannel];
    for (const std::size_t channel : checked_) {
        if (ChannelTable::IsIdleAttitudeChannel(channel, adcsStatus)) continue;
        verdicts[channel] = Check(channel, record.Values[channel]);
    }
    return verdicts;
}

std::size_t LimitSet::CountOut(const TelemetryRecord& record) const {
    const auto verdicts = CheckRecord(record);
    return static_cast<std::size_t>(
        std::count_if(verdicts.begin(), verdicts.end(), [](const LimitVerdict& verdict) { return verdict.Out(); }));
}

std::string_view LimitColourName(LimitColour colour) {
    switch (colour) {
        case LimitColour::Yellow:
            return "yellow";
        case LimitColour::Red:
            return "red";
        case LimitColour::Green:
            break;
    }
    return "green";
}

std::string LimitBoundText(const LimitSet& limits, std::size_t channel, LimitVerdict verdict, double value,
                           char decimalSeparator) {
    if (!verdict.Out()) return {};
    std::string text(LimitColourName(verdict.colour));
    text += ": ";
    if (verdict.side == LimitSide::State) {
        const auto names = StateNamesOfKind(ChannelTable::At(channel).kind);
        const auto state = static_cast<std::size_t>(value);
        text += "state ";
        text += state < names.size() ? std::string(names[state]) : NumberText(value, decimalSeparator);
        return text;
    }
    const auto& bound = limits.Of(channel).BoundOf(verdict.colour, verdict.side);
    if (!bound) return text;
    if (bound->inclusive) text += "at or ";
    text += verdict.side == LimitSide::Low ? "below " : "above ";
    text += NumberText(bound->value, decimalSeparator);
    if (const std::string_view unit = ChannelTable::At(channel).unit; !unit.empty()) {
        text += ' ';
        text += unit;
    }
    return text;
}

}  // namespace pelorin
