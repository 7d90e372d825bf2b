#pragma once

#include <optional>
#include <string>

#include "capture/CaptureReader.h"
#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// Reads hex frames, one a line, as many decoders write them: the AX.25
// frame without a KISS command byte in hex digits of either case,
// optionally after an ISO-8601 time and a space or "|". Frames several
// stations' lines repeat give one record; timed records come in time order,
// after those without a time. Lines with a bad time or bad hex are counted
// with their numbers; blank lines and comment lines ("#") are not.
void ReadHexLines(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// A frame line among the first lines of the file, after at most
// kMaxLeadingUnfitLines others: hex alone, or after a time and a blank, is
// a fit by layout. Lines of a time and "|" are left to the SatNOGS CSV
// reader; lines shaped like a server log's ("YYYY-MM-DD HH:MM:SS" and a
// blank) fit only where one of them, anywhere in the file, holds a frame
// of the satellite (SatelliteFrame): a server log with a telemetry line
// still outranks them.
std::optional<ContentFit> LooksLikeHexLines(const std::string& path);

}  // namespace pelorin
