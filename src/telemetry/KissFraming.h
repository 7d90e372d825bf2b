#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pelorin {

// The KISS framing bytes, for the readers of captures and for the writers
// of recordings and the packet log alike. A FEND ends each frame and opens
// the next; a FEND or FESC inside a frame stands as FESC TFEND or FESC TFESC.
inline constexpr std::uint8_t kKissFend = 0xC0;
inline constexpr std::uint8_t kKissFesc = 0xDB;
inline constexpr std::uint8_t kKissTfend = 0xDC;
inline constexpr std::uint8_t kKissTfesc = 0xDD;

// The command byte a frame starts with: data (port 0), or a time stamp.
inline constexpr std::uint8_t kKissDataCommand = 0;
inline constexpr std::uint8_t kKissTimestampCommand = 9;

// Appends the bytes as they stand between a frame's FENDs: every FEND and
// FESC escaped.
void AppendKissEscaped(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace pelorin
