#pragma once

#include <array>

#include "telemetry/ChannelTable.h"
#include "telemetry/FrameBuffer.h"

namespace pelorin {

// The 63 calibrated channel values of the telemetry frame that stands in
// the buffer (payload at the positions 18 to 100).
std::array<double, kChannelCount> DecodeChannelValues(const FrameBuffer& buffer);

}  // namespace pelorin
