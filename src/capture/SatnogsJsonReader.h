#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// Reads frames of the SatNOGS DB API: a JSON array of objects, or JSON
// Lines of such objects, each with "timestamp" (ISO-8601), "frame" (the
// AX.25 frame without a KISS command byte in hex) and "observer" among
// other fields. A frame several stations uploaded gives one record at its
// earliest time, naming them all; records come in time order. An object
// without a good time or frame, and a line that is no JSON object, is
// counted with its line number; a syntax error in an array ends the file
// there, the frames before it kept.
void ReadSatnogsJson(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// True when the head begins with "[" or "{" and names a "frame" field.
bool LooksLikeSatnogsJson(std::span<const std::uint8_t> head);

}  // namespace pelorin
