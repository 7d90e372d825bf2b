#pragma once

#include <array>

#include "telemetry/ChannelTable.h"
#include "telemetry/FrameBuffer.h"

namespace pelorin {

// The last buffer position the channels are read from: the second byte of
// channel 62. A frame of this many bytes holds every channel.
inline constexpr std::size_t kLastChannelPosition = 100;

// The 63 calibrated channel values of the telemetry frame that stands in
// the buffer (payload at the positions 18 to 100; 25 and 26 are not read).
std::array<double, kChannelCount> DecodeChannelValues(const FrameBuffer& buffer);

}  // namespace pelorin
