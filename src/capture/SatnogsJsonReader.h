#pragma once

#include <optional>
#include <string>

#include "capture/CaptureReader.h"
#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// Reads frames of the SatNOGS DB API: a JSON array of objects, or JSON
// Lines of such objects, each with "timestamp" (ISO-8601), "frame" (the
// AX.25 frame without a KISS command byte in hex) and "observer" among
// other fields. A frame several stations uploaded gives one record at its
// earliest time, naming them all; records come in time order. An object
// without a good time or frame, and a line or array element that is no
// JSON object (a byte that is no UTF-8, NaN, a syntax error), is counted
// with the line it begins on, and the rest is read. An array is read
// element by element, in the memory of one element however large it is.
void ReadSatnogsJson(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// A file that begins with "[" or "{" (after a byte order mark and white
// space) and whose first elements or lines, however long, hold an object
// with a "frame" field: a fit by layout.
std::optional<ContentFit> LooksLikeSatnogsJson(const std::string& path);

}  // namespace pelorin
