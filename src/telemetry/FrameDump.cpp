#include "telemetry/FrameDump.h"

namespace pelorin {

std::string DumpLeftOutLine(std::int64_t frames, bool packetLogKeepsFrames) {
    std::string line = "[" + std::to_string(frames) + (frames == 1 ? " more frame" : " more frames") +
                       " not shown here";
    line += packetLogKeepsFrames ? "; all are in the packet log]\r\n" : "]\r\n";
    return line;
}

void AppendToDump(SharedState& shared, std::string_view hexLine, bool packetLogKeepsFrames) {
    std::string& dump = shared.DumpText;
    if (shared.DumpFramesLeftOut == 0 && dump.size() + hexLine.size() + 2 <= kMaxDumpLinesBytes) {
        dump += hexLine;
        dump += "\r\n";
        return;
    }
    // The lines stay as they are; only the last line is written anew.
    if (shared.DumpFramesLeftOut > 0) dump.resize(shared.DumpLinesLength);
    shared.DumpLinesLength = dump.size();
    ++shared.DumpFramesLeftOut;
    dump += DumpLeftOutLine(shared.DumpFramesLeftOut, packetLogKeepsFrames);
}

void ClearDump(SharedState& shared) {
    shared.DumpText.clear();
    shared.DumpFramesLeftOut = 0;
    shared.DumpLinesLength = 0;
}

}  // namespace pelorin
