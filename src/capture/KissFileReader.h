#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "capture/CaptureReader.h"
#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// Why a file of text that gives no frame was not read.
inline constexpr std::string_view kNoKnownFormat = "looks like text but matches no known format";

// Reads one KISS capture file through a fixed-size buffer and hands its
// frames to the dispatcher. A file that cannot be opened or read is noted
// in the report with the reason; frames read before a failure stay. A file
// that gives no frame and whose first bytes are text is noted as not read
// (kNoKnownFormat): it is no capture, and no other reader took it.
void ReadKissFile(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// A FEND among the first bytes of the file (CaptureReader::kSniffLength):
// a capture, also where a line of text or hex stands before its frames.
std::optional<ContentFit> LooksLikeKiss(const std::string& path);

}  // namespace pelorin
