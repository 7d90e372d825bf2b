#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/ChannelTable.h"
#include "telemetry/TelemetryRecord.h"

namespace pelorin {

// How far a value is from where it should be, worst last.
enum class LimitColour : std::uint8_t { Green, Yellow, Red };

// Which bound a value crossed.
enum class LimitSide : std::uint8_t { None, Low, High, State };

// One bound of a band: a value beyond it is out of limits, and with
// `inclusive` also a value exactly at it (a sensor that sits at the end of
// its range is out, one a step inside is not).
struct LimitBound {
    double value = 0;
    bool inclusive = false;
};

// The limits of one channel. A state channel gives its states' colours
// instead of bounds: the colour of state N is stateColours[N].
struct ChannelLimit {
    std::optional<LimitBound> redLow;
    std::optional<LimitBound> yellowLow;
    std::optional<LimitBound> yellowHigh;
    std::optional<LimitBound> redHigh;
    std::vector<LimitColour> stateColours;
    // Where the numbers come from, as the file says.
    std::string why;

    bool Any() const { return redLow || yellowLow || yellowHigh || redHigh || !stateColours.empty(); }
    // The bound of a colour and side; nothing for a state or a bound not set.
    const std::optional<LimitBound>& BoundOf(LimitColour colour, LimitSide side) const;
};

// What a value is against its channel's limits.
struct LimitVerdict {
    LimitColour colour = LimitColour::Green;
    LimitSide side = LimitSide::None;

    bool Out() const { return colour != LimitColour::Green; }
    friend bool operator==(const LimitVerdict&, const LimitVerdict&) = default;
};

// The limits of every channel, and the file they came from.
class LimitSet {
public:
    LimitSet();
    const ChannelLimit& Of(std::size_t channel) const;
    void Set(std::size_t channel, ChannelLimit limit);
    bool Empty() const { return checked_.empty(); }
    // The channels that have limits, in channel order.
    const std::vector<std::size_t>& CheckedChannels() const { return checked_; }

    LimitVerdict Check(std::size_t channel, double value) const;
    // Every channel of a record. An attitude channel of a record whose
    // attitude control is off means nothing, so it is never out.
    std::array<LimitVerdict, kChannelCount> CheckRecord(const TelemetryRecord& record) const;
    // How many channels of the record are out of limits.
    std::size_t CountOut(const TelemetryRecord& record) const;
    // Bit N set for channel N out of limits (as CheckRecord): one pass of
    // plain comparisons over the record, cheap enough for every record of a load.
    std::uint64_t OutMask(const TelemetryRecord& record) const;

    std::string sourcePath;

private:
    std::array<ChannelLimit, kChannelCount> limits_{};
    std::vector<std::size_t> checked_;
    std::vector<std::size_t> stateChannels_;
    // The bounds as strict thresholds (an inclusive bound moved by the
    // smallest step): out when below the low or above the high one; a
    // channel without a bound has an infinite one. "Within" is within both
    // bands.
    std::array<double, kChannelCount> redLow_{};
    std::array<double, kChannelCount> redHigh_{};
    std::array<double, kChannelCount> withinLow_{};
    std::array<double, kChannelCount> withinHigh_{};
};

// "yellow", "red" ("green" for a value within).
std::string_view LimitColourName(LimitColour colour);

// The bound a verdict names, for the user: "red: below 6.00 V",
// "yellow: at or above 45 C", "yellow: state SAVE"; empty for green.
std::string LimitBoundText(const LimitSet& limits, std::size_t channel, LimitVerdict verdict, double value,
                           char decimalSeparator);

}  // namespace pelorin
