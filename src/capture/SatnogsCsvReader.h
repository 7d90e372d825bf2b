#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// Reads a SatNOGS DB frame export: lines of fields separated by "|", either
// "time|hex" or "time|hex|…|station", the time in UTC without a zone, the
// hex an AX.25 frame without a KISS command byte, in either case, lines
// ended by LF or CR LF. A frame several stations uploaded gives one record
// at its earliest time; the records come in time order. Lines with a bad
// time, bad hex or another number of fields are counted with their numbers.
void ReadSatnogsCsv(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// True when the first line of the head is such a line.
bool LooksLikeSatnogsCsv(std::span<const std::uint8_t> head);

}  // namespace pelorin
