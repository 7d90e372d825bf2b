#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

// Which record a dump line's frame gave (0: none, as for a frame too short
// or one past a full store) and the time stamp it was received with.
struct DumpLineMark {
    std::int32_t record = 0;
    std::string time;
};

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
    // One mark for each hex line of DumpText, in order.
    std::vector<DumpLineMark> DumpMarks;
    // The 11 text bytes at the end of the last decoded frame.
    std::string FrameText;
    std::string CurrentInputPath;
    std::string ImagePath;
};

}  // namespace pelorin
