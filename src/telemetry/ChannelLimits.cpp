/*
 * Judges channel values against red and yellow bands, or against a table of state colours.
 * LimitSet holds each channel's ChannelLimit and, rebuilt on every Set, the channels that have
 * limits and strict numeric thresholds, so checking is plain comparisons. Check gives red before
 * yellow, CheckRecord and OutMask apply it to a whole record, and both ignore the attitude
 * channels while the ADCS status is 0. LimitBoundText turns a verdict back into the bound it
 * crossed.
 */
#include "telemetry/ChannelLimits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "telemetry/DisplayText.h"
#include "telemetry/StateNames.h"

namespace pelorin {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The value below which a value is out: at an inclusive bound too.
double StrictLow(const std::optional<LimitBound>& bound) {
    if (!bound) return -kInfinity;
    // An inclusive low of 6.0 becomes the next double above 6.0, so 6.0 itself is below the
    // threshold and out, while any larger value is in.
    return bound->inclusive ? std::nextafter(bound->value, kInfinity) : bound->value;
}

// The value above which a value is out: at an inclusive bound too.
double StrictHigh(const std::optional<LimitBound>& bound) {
    if (!bound) return kInfinity;
    return bound->inclusive ? std::nextafter(bound->value, -kInfinity) : bound->value;
}

LimitVerdict CheckState(const ChannelLimit& limit, double value) {
    // A value that is no known state has no colour of its own.
    if (!(value >= 0) || value != std::floor(value) || value >= static_cast<double>(limit.stateColours.size())) {
        return {};
    }
    const LimitColour colour = limit.stateColours[static_cast<std::size_t>(value)];
    // A green state has side None, so the verdict is not out.
    return {colour, colour == LimitColour::Green ? LimitSide::None : LimitSide::State};
}

std::string NumberText(double value, char decimalSeparator) {
    std::string text;
    AppendSignificantNumber(text, value);
    // Every '.' becomes the separator: "6.5" with ',' gives "6,5".
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return text;
}

}  // namespace

const std::optional<LimitBound>& ChannelLimit::BoundOf(LimitColour colour, LimitSide side) const {
    // A static empty optional, so a reference can be returned for no bound.
    static const std::optional<LimitBound> kNone;
    const bool red = colour == LimitColour::Red;
    if (side == LimitSide::Low) return red ? redLow : yellowLow;
    if (side == LimitSide::High) return red ? redHigh : yellowHigh;
    return kNone;
}

// Infinite thresholds, so a channel never set is never out.
LimitSet::LimitSet() {
    redLow_.fill(-kInfinity);
    withinLow_.fill(-kInfinity);
    redHigh_.fill(kInfinity);
    withinHigh_.fill(kInfinity);
}

const ChannelLimit& LimitSet::Of(std::size_t channel) const {
    static const ChannelLimit kNoLimit;
    return channel < kChannelCount ? limits_[channel] : kNoLimit;
}

void LimitSet::Set(std::size_t channel, ChannelLimit limit) {
    if (channel >= kChannelCount) return;
    limits_[channel] = std::move(limit);
    // Both lists and all thresholds are rebuilt for every channel on each call, which keeps
    // checked_ in channel order.
    checked_.clear();
    stateChannels_.clear();
    for (std::size_t each = 0; each < kChannelCount; ++each) {
        const ChannelLimit& set = limits_[each];
        if (set.Any()) checked_.push_back(each);
        if (!set.stateColours.empty()) stateChannels_.push_back(each);
        redLow_[each] = StrictLow(set.redLow);
        redHigh_[each] = StrictHigh(set.redHigh);
        // "Within" takes the tighter of red and yellow. With red low 6 and yellow low 6.5 (both
        // exclusive), 6.2 is not below 6 but is below 6.5: yellow, low. Without yellow, it equals
        // the red one.
        withinLow_[each] = std::max(redLow_[each], StrictLow(set.yellowLow));
        withinHigh_[each] = std::min(redHigh_[each], StrictHigh(set.yellowHigh));
    }
}

LimitVerdict LimitSet::Check(std::size_t channel, double value) const {
    if (channel >= kChannelCount) return {};
    const ChannelLimit& limit = limits_[channel];
    // A state channel is judged by its state table alone, not by bounds.
    if (!limit.stateColours.empty()) return CheckState(limit, value);
    if (value < redLow_[channel]) return {LimitColour::Red, LimitSide::Low};
    if (value > redHigh_[channel]) return {LimitColour::Red, LimitSide::High};
    if (value < withinLow_[channel]) return {LimitColour::Yellow, LimitSide::Low};
    if (value > withinHigh_[channel]) return {LimitColour::Yellow, LimitSide::High};
    return {};
}

std::uint64_t LimitSet::OutMask(const TelemetryRecord& record) const {
    // Compared first, packed after: no branch and no chain from one channel
    // to the next in the comparisons.
    std::array<std::uint64_t, kChannelCount> out{};
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        const double value = record.Values[channel];
        // Bitwise | on the two comparisons avoids a short-circuit branch; a value outside the
        // within thresholds is yellow or red.
        out[channel] = static_cast<std::uint64_t>((value < withinLow_[channel]) | (value > withinHigh_[channel]));
    }
    std::uint64_t mask = 0;
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) mask |= out[channel] << channel;
    for (const std::size_t channel : stateChannels_) {
        // State channels are judged by their tables and their bits added after the numeric pass.
        if (CheckState(limits_[channel], record.Values[channel]).Out()) mask |= std::uint64_t{1} << channel;
    }
    if (ChannelTable::IsIdleAttitudeChannel(ChannelTable::kFirstAttitudeChannel,
                                            record.Values[ChannelTable::kAdcsStatusChannel])) {
        // Keeps only the bits below the first attitude channel, clearing channels 33 to 62 while
        // the ADCS status is 0.
        mask &= (std::uint64_t{1} << ChannelTable::kFirstAttitudeChannel) - 1;
    }
    return mask;
}

std::array<LimitVerdict, kChannelCount> LimitSet::CheckRecord(const TelemetryRecord& record) const {
    std::array<LimitVerdict, kChannelCount> verdicts{};
    const double adcsStatus = record.Values[ChannelTable::kAdcsStatusChannel];
    for (const std::size_t channel : checked_) {
        // The same rule as OutMask: an idle attitude channel stays green.
        if (ChannelTable::IsIdleAttitudeChannel(channel, adcsStatus)) continue;
        verdicts[channel] = Check(channel, record.Values[channel]);
    }
    return verdicts;
}

std::size_t LimitSet::CountOut(const TelemetryRecord& record) const {
    return static_cast<std::size_t>(std::popcount(OutMask(record)));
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
    // A verdict whose bound is not set gives only the colour, such as "red: ".
    if (!bound) return text;
    if (bound->inclusive) text += "at or ";
    text += verdict.side == LimitSide::Low ? "below " : "above ";
    text += NumberText(bound->value, decimalSeparator);
    // The channel's unit follows the number after one space when it has one.
    if (const std::string_view unit = ChannelTable::At(channel).unit; !unit.empty()) {
        text += ' ';
        text += unit;
    }
    return text;
}

}  // namespace pelorin
