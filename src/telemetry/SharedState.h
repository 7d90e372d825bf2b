#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelorin {

// The values that the commands of one program instance share.
struct SharedState {
    // Carries over from frame to frame and file to file until the next stamp.
    std::string FrameTimestamp;
    // Where the frame being decoded came from, and how many stations of a
    // network export uploaded it (0 where none are named).
    std::string FrameSource;
    std::int32_t FrameStations = 0;
    std::string FrameHexLine;
    // Hex lines of the decoded frames, each ended by CR LF, kept by
    // AppendToDump up to its limit; then one line counting the frames left
    // out (DumpFramesLeftOut), after the DumpLinesLength bytes of lines.
    std::string DumpText;
    std::int64_t DumpFramesLeftOut = 0;
    std::size_t DumpLinesLength = 0;
    // The 11 text bytes at the end of the last decoded frame.
    std::string FrameText;
    std::string CurrentInputPath;
    std::string ImagePath;
};

}  // namespace pelorin
