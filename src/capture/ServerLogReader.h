#pragma once

#include <optional>
#include <string>

#include "capture/CaptureReader.h"
#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// The first 15 bytes of a telemetry line: QQ0AB to QQ0AB, control 0x03.
inline constexpr std::string_view kServerLogTelemetryHeader = "A2A26082844060A2A260828440E103";

// Reads a server log: lines (ended by LF, CR LF or CR, as TextLineReader
// reads them) of a 19-character time stamp, one separator character and the
// frame as pairs of hex digits with its KISS escapes still in it. Text after
// the last line end is not read. Empties the dump first; telemetry lines go
// to the decoder.
void ReadServerLog(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// A first line (after blank ones) of a stamp, a separator other than "|"
// (a SatNOGS export's) and hex digits: a telemetry line anywhere in the
// file makes it a server log beyond doubt (TelemetryLine); without one it
// fits by its layout only.
std::optional<ContentFit> LooksLikeServerLog(const std::string& path);

}  // namespace pelorin
