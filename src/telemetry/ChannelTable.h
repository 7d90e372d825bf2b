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
    static const std::array<ChannelInfo, kChannelCount>& Entries();
    static const ChannelInfo& At(std::size_t channel) { return Entries()[channel]; }
};

}  // namespace pelorin
