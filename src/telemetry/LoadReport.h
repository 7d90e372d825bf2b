#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "telemetry/FileResult.h"

namespace pelorin {

// What one file of a load gave, and what it passed over and why.
struct FileReport {
    std::string path;
    // Why the file could not be read (to its end); Ok() when it was.
    FileResult readFailure;
    // Frames of a capture, lines of a server log.
    std::int64_t frames = 0;
    // Bytes that stood outside any frame of a capture.
    std::uint64_t skippedBytes = 0;
    std::int64_t records = 0;
    // Time stamp frames of a capture, and frames that came with their time.
    std::int64_t timestamps = 0;
    // Time stamp frames followed by another one: they stamped no frame.
    std::int64_t stampsFollowedByStamps = 0;
    // The last frame read was a time stamp frame: it waits for a frame to stamp.
    bool stampAwaitingFrame = false;
    std::int64_t emptyFrames = 0;
    // Data frames too short to hold a source call sign (under 14 bytes).
    std::int64_t shortDataFrames = 0;
    // Telemetry frames too short to hold every channel (under 100 bytes).
    std::int64_t shortTelemetryFrames = 0;
    // Telemetry frames that came after the store was full.
    std::int64_t storeFullFrames = 0;
    // Lines of a server log longer than any frame could be.
    std::int64_t overlongLines = 0;
    // Frames of a live stream cut off when its connection was lost.
    std::int64_t cutFrames = 0;
    // Frames of a network export that another station (or the same one)
    // had uploaded already: the same bytes give one record.
    std::int64_t duplicateFrames = 0;
    // Lines of a network export that hold no frame: bad hex, a bad time, a
    // wrong number of fields, or too long.
    std::int64_t malformedLines = 0;
    // The numbers of the first kMaxListedLines of them, from 1.
    std::vector<std::int64_t> malformedLineNumbers;

    static constexpr std::size_t kMaxListedLines = 10;

    void NoteReadFailure(const FileResult& failure) { readFailure = failure; }
    // A time stamp frame of a capture, which stamps the frames after it.
    void NoteTimestampFrame() {
        ++timestamps;
        if (stampAwaitingFrame) ++stampsFollowedByStamps;
        stampAwaitingFrame = true;
    }
    // Any other frame: the time stamp before it, if any, stamped something.
    void NoteStampableFrame() { stampAwaitingFrame = false; }
    // Time stamp frames followed by another one or by the end of the file.
    std::int64_t StampFramesWithoutFrame() const { return stampsFollowedByStamps + (stampAwaitingFrame ? 1 : 0); }
    void NoteMalformedLine(std::int64_t lineNumber) {
        ++malformedLines;
        if (malformedLineNumbers.size() < kMaxListedLines) malformedLineNumbers.push_back(lineNumber);
    }

    // Frames that gave no record for a reason the user is told.
    std::int64_t PassedOverFrames() const;
    bool CouldNotRead() const { return !readFailure.Ok(); }
};

// What one load of one or several files gave.
class LoadReport {
public:
    LoadReport() = default;
    // A copy counts on its own: it must not share the last call sign's place.
    LoadReport(const LoadReport& other);
    LoadReport& operator=(const LoadReport& other);

    FileReport& BeginFile(std::string path);
    void CountCallSign(std::string_view callSign);
    // Keeps the first failure of the packet log and counts them all.
    void NotePacketLogFailure(const FileResult& failure);
    void NotePacketLogEntryCut() { ++cutPacketLogEntries_; }

    const std::deque<FileReport>& Files() const { return files_; }
    const std::map<std::string, std::int64_t, std::less<>>& CallSigns() const { return callSigns_; }
    std::int64_t PacketLogFailures() const { return packetLogFailures_; }
    // The first failure of the packet log.
    const FileResult& PacketLogFailure() const { return packetLogFailure_; }
    std::int64_t CutPacketLogEntries() const { return cutPacketLogEntries_; }

    std::int64_t Records() const;
    std::int64_t PassedOverFrames() const;
    bool AnyFileUnread() const;

    // One line for the window's status line.
    std::string StatusText() const;
    // Several lines for the command-line tool, each ended by LF.
    std::string SummaryText() const;

private:
    // A deque keeps the report of the file being read in place.
    std::deque<FileReport> files_;
    std::map<std::string, std::int64_t, std::less<>> callSigns_;
    std::map<std::string, std::int64_t, std::less<>>::iterator lastCallSign_ = callSigns_.end();
    std::int64_t packetLogFailures_ = 0;
    FileResult packetLogFailure_;
    std::int64_t cutPacketLogEntries_ = 0;
};

}  // namespace pelorin
