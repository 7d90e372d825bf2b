#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// Reads hex frames, one a line, as many decoders write them: the AX.25
// frame without a KISS command byte in hex digits of either case,
// optionally after an ISO-8601 time and a space or "|". Frames several
// stations' lines repeat give one record; timed records come in time order,
// after those without a time. Lines with a bad time or bad hex are counted
// with their numbers.
void ReadHexLines(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

// True when the first line of the head is such a line. A head of lines
// shaped like a server log's ("YYYY-MM-DD HH:MM:SS" and a space) is hex
// lines only when a frame of the satellite stands in it and no server-log
// telemetry line does.
bool LooksLikeHexLines(std::span<const std::uint8_t> head);

}  // namespace pelorin
