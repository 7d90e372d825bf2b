#pragma once

#include <string>

#include "telemetry/FrameDecoder.h"
#include "telemetry/LoadReport.h"
#include "telemetry/TelemetryWorkspace.h"

namespace pelorin {

// The first 15 bytes of a telemetry line: QQ0AB to QQ0AB, control 0x03.
inline constexpr std::string_view kServerLogTelemetryHeader = "A2A26082844060A2A260828440E103";

// Reads a server log: LF-ended lines of a 19-character time stamp, one
// separator character and the frame as pairs of hex digits with its KISS
// escapes still in it. Text after the last LF is not read. Empties the
// dump first; telemetry lines go to the decoder.
void ReadServerLog(const std::string& path, TelemetryWorkspace& workspace, FrameDecoder& decoder,
                   LoadReport& report, FileReport& file);

}  // namespace pelorin
