/*
 * Builds the dump text of frame hex lines, with one mark per line holding its record number and
 * time stamp. AppendToDump adds a line and its mark, and MarkLastDumpLineRecord fills in the
 * record once the frame is decoded. DumpTextWithMarks puts each mark above its line. Once the cap
 * is reached, the text after DumpLinesLength is one left-out line that each further frame
 * rewrites.
 */
#include "telemetry/FrameDump.h"

#include <algorithm>

namespace pelorin {

std::string DumpLeftOutLine(std::int64_t frames, bool packetLogKeepsFrames) {
    std::string line = "[" + std::to_string(frames) + (frames == 1 ? " more frame" : " more frames") +
                       " not shown here";
    line += packetLogKeepsFrames ? "; all are in the packet log]\r\n" : "]\r\n";
    return line;
}

bool AppendToDump(SharedState& shared, std::string_view hexLine, bool packetLogKeepsFrames) {
    std::string& dump = shared.DumpText;
    // No line is added once one frame has been left out, even a short one that would fit, so the
    // count line stays last.
    if (shared.DumpFramesLeftOut == 0 && dump.size() + hexLine.size() + 2 <= kMaxDumpLinesBytes) {
        dump += hexLine;
        dump += "\r\n";
        shared.DumpMarks.push_back({0, shared.FrameTimestamp});
        return true;
    }
    // The lines stay as they are; only the last line is written anew.
    if (shared.DumpFramesLeftOut > 0) dump.resize(shared.DumpLinesLength);
    // On the first left-out frame this records where the hex lines end; on later ones the resize
    // has already brought the size back to this value.
    shared.DumpLinesLength = dump.size();
    ++shared.DumpFramesLeftOut;
    dump += DumpLeftOutLine(shared.DumpFramesLeftOut, packetLogKeepsFrames);
    return false;
}

void MarkLastDumpLineRecord(SharedState& shared, std::int32_t record) {
    if (!shared.DumpMarks.empty()) shared.DumpMarks.back().record = record;
}

std::string DumpTextWithMarks(const SharedState& shared) {
    const std::string& dump = shared.DumpText;
    // The hex lines end where the count line begins; marks are matched to lines in order.
    const std::size_t linesEnd = shared.DumpFramesLeftOut > 0 ? shared.DumpLinesLength : dump.size();
    std::string shown;
    shown.reserve(dump.size() + shared.DumpMarks.size() * 32);
    std::size_t lineStart = 0;
    for (const DumpLineMark& mark : shared.DumpMarks) {
        if (lineStart >= linesEnd) break;
        std::size_t lineEnd = dump.find("\r\n", lineStart);
        // A line without its CR LF, or one running past linesEnd, is cut at linesEnd.
        lineEnd = lineEnd == std::string::npos ? linesEnd : std::min(lineEnd + 2, linesEnd);
        shown += mark.record > 0 ? "Record " + std::to_string(mark.record) : std::string("No record");
        shown += ", ";
        shown += mark.time.empty() ? std::string("no time") : mark.time;
        shown += "\r\n";
        shown.append(dump, lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
    }
    // Lines without a mark (none are expected) are shown as they are.
    shown.append(dump, std::min(lineStart, dump.size()));
    return shown;
}

void ClearDump(SharedState& shared) {
    shared.DumpText.clear();
    shared.DumpFramesLeftOut = 0;
    shared.DumpLinesLength = 0;
    shared.DumpMarks.clear();
}

}  // namespace pelorin
