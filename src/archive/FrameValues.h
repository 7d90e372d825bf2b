#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "telemetry/ChannelTable.h"

namespace pelorin {

// The channel values of an archived telemetry frame (its bytes from the
// addresses on), decoded as a load decodes them.
std::array<double, kChannelCount> DecodeFrameValues(std::span<const std::uint8_t> frameBytes);

// True where the frame is long enough to give a record.
bool GivesRecord(std::span<const std::uint8_t> frameBytes);

}  // namespace pelorin
