#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pelorin {

// How a channel's value is turned into the text of its value box.
enum class DisplayKind {
    TwoDecimals,
    Integer,
    AdcsStatus,
    OperatingMode,
    MagnetorquerPolarity,
};

struct ChannelInfo {
    std::string_view name;
    std::string_view unit;
    DisplayKind kind;
};

inline constexpr std::size_t kChannelCount = 63;

// The fixed table of the 63 telemetry channels; the index is the channel
// number used everywhere (selector, value box, record value, CSV column - 1).
class ChannelTable {
public:
    // "Status ADCS": 0 while the attitude control is off.
    static constexpr std::size_t kAdcsStatusChannel = 3;
    // The attitude channels, from here to the last, mean nothing while the
    // attitude control is off.
    static constexpr std::size_t kFirstAttitudeChannel = 33;

    static const std::array<ChannelInfo, kChannelCount>& Entries();
    // The entry of a channel from 0 to 62; a channel beyond reads as an
    // entry without name or unit.
    static const ChannelInfo& At(std::size_t channel) {
        static constexpr ChannelInfo kNoChannel{"", "", DisplayKind::TwoDecimals};
        return channel < kChannelCount ? Entries()[channel] : kNoChannel;
    }

    // True when the channel is an attitude channel of a record whose
    // attitude control is off, so its value is shown dimmed.
    static bool IsIdleAttitudeChannel(std::size_t channel, double adcsStatus) {
        return channel >= kFirstAttitudeChannel && adcsStatus == 0;
    }
};

}  // namespace pelorin
