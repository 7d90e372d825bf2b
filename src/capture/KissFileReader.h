#pragma once

#include <span>
#include <string>

#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// Reads one KISS capture file through a fixed-size buffer and hands its
// frames to the dispatcher. A file that cannot be opened or read is noted
// in the report with the reason; frames read before a failure stay.
void ReadKissFile(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// True when the first bytes of a file hold a FEND.
bool LooksLikeKiss(std::span<const std::uint8_t> head);

}  // namespace pelorin
