#pragma once

#include <span>
#include <string>

#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// The first 15 bytes of a telemetry line: QQ0AB to QQ0AB, control 0x03.
inline constexpr std::string_view kServerLogTelemetryHeader = "A2A26082844060A2A260828440E103";

// Reads a server log: LF-ended lines of a 19-character time stamp, one
// separator character and the frame as pairs of hex digits with its KISS
// escapes still in it. Text after the last LF is not read. Empties the
// dump first; telemetry lines go to the decoder.
void ReadServerLog(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// True when the first bytes of a file look like a server log: a first line
// of a stamp, a separator and hex digits, and no FEND.
bool LooksLikeServerLog(std::span<const std::uint8_t> head);

}  // namespace pelorin
