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

// Adds a frame's hex line, or counts the frame as left out once the lines
// would pass kMaxDumpLinesBytes. `packetLogKeepsFrames` says whether the
// last line may send the user to the packet log for the frames left out.
void AppendToDump(SharedState& shared, std::string_view hexLine, bool packetLogKeepsFrames);

// Empties the dump and its count of frames left out.
void ClearDump(SharedState& shared);

// The dump's last line for frames left out, with its CR LF.
std::string DumpLeftOutLine(std::int64_t frames, bool packetLogKeepsFrames);

}  // namespace pelorin
