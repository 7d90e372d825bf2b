#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "telemetry/AppendOnlyFile.h"

namespace pelorin {

// The recording of a live pass, as a KISS capture that "Open KISS File"
// reads back to the same records and stamps: for each frame a text stamp
// frame (command 9) and the frame, each between its own pair of FENDs. The
// file is made on the first frame, appended to and never truncated; each
// frame goes to the system in one write as it arrives, so a crash of the
// program loses nothing that was received, and one cut by a full disk is
// taken back, so the file reads back to whole frames only.
class CaptureRecorder {
public:
    explicit CaptureRecorder(std::string path);

    // Whether the recording can be made, without making it yet: false with
    // Failure() set for a link, a folder, a FIFO, a device or a folder that
    // is missing or not writable.
    bool CanStart() { return file_.CanStart(); }
    // The file holds earlier passes, to which this one is appended.
    bool AppendsToEarlierPasses() const { return file_.HoldsEntries(); }
    // False once a write failed; nothing more is written after that.
    bool Append(std::string_view stamp, std::span<const std::uint8_t> frame);
    void Close() { file_.Close(); }

    const std::string& Path() const { return file_.Path(); }
    const FileResult& Failure() const { return file_.Failure(); }
    std::int64_t FramesRecorded() const { return frames_; }

private:
    AppendOnlyFile file_;
    std::string entry_;
    std::int64_t frames_ = 0;
};

// "pass-2026-12-13T0215Z.kss": a recording's default name, from the UTC
// time it began.
std::string RecordingFileName(std::int64_t secondsSince1970);

}  // namespace pelorin
