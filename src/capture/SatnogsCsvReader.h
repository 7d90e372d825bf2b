#pragma once

#include <optional>
#include <string>

#include "capture/CaptureReader.h"
#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// Reads a SatNOGS DB frame export: lines of fields separated by "|", either
// "time|hex" or "time|hex|…|station", the time in UTC without a zone, the
// hex an AX.25 frame without a KISS command byte, in either case, blanks
// around the fields allowed, lines ended by LF, CR LF or CR. A first line
// of field names is passed over without a count. A frame several stations uploaded gives one record
// at its earliest time; the records come in time order. Lines with a bad
// time, bad hex or another number of fields are counted with their numbers.
void ReadSatnogsCsv(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// Such a line among the first lines of the file (after at most
// kMaxLeadingUnfitLines others): a fit by layout.
std::optional<ContentFit> LooksLikeSatnogsCsv(const std::string& path);

}  // namespace pelorin
