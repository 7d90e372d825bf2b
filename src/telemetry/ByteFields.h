#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "telemetry/FrameBuffer.h"

namespace pelorin {

// Receives the message of a bad byte range, for the caller to show.
using RangeErrorSink = std::function<void(std::string_view message)>;

inline constexpr std::string_view kBadRangeMessage =
    "Start record can not be greater then End record...!";

// Assembles the bytes at the positions start to end (positions count from
// 1 within `bytes`), least significant byte at start. An end of 0 or less
// becomes the last position, visibly to the caller. A bad range (end before
// start, or start below 0) is reported to `onBadRange` and gives -1; a
// position outside the array gives 0.
double BytesToNumber(std::span<const std::uint8_t> bytes, int start, int& end, bool isUnsigned,
                     const RangeErrorSink& onBadRange = {});

// Big-endian 16-bit field at a buffer position: 0 to 65535.
std::int32_t ReadU16BE(const FrameBuffer& buffer, std::size_t position);

// Big-endian 32-bit field at a buffer position, the whole unsigned range
// (the on-board time passes 2^31 in 2038).
std::uint32_t ReadU32BE(const FrameBuffer& buffer, std::size_t position);

}  // namespace pelorin
