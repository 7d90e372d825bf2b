#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry/SharedState.h"

namespace pelorin {

// The window's dump of telemetry frames (SharedState::DumpText): the hex
// line of each frame, ended by CR LF, up to kMaxDumpLinesBytes of text.
// Past that the frames are only counted, and one last line, rewritten as
// they come, says how many are left out: a capture of a year would
// otherwise keep gigabytes of text that nobody scrolls through.
inline constexpr std::size_t kMaxDumpLinesBytes = std::size_t{16} << 20;

// Adds a frame's hex line, marked with the frame's time stamp, or counts the
// frame as left out once the lines would pass kMaxDumpLinesBytes; true where
// the line was added. `packetLogKeepsFrames` says whether the last line may
// send the user to the packet log for the frames left out.
bool AppendToDump(SharedState& shared, std::string_view hexLine, bool packetLogKeepsFrames);

// Marks the dump's last line as the frame of record number `record`.
void MarkLastDumpLineRecord(SharedState& shared, std::int32_t record);

// The dump as the window shows it: above each hex line, the record its frame
// gave and its time ("Record 12, 2026-04-21 10:20:30"; "No record" and "no
// time" where there is none), then the line counting the frames left out.
std::string DumpTextWithMarks(const SharedState& shared);

// Empties the dump and its count of frames left out.
void ClearDump(SharedState& shared);

// The dump's last line for frames left out, with its CR LF.
std::string DumpLeftOutLine(std::int64_t frames, bool packetLogKeepsFrames);

}  // namespace pelorin
