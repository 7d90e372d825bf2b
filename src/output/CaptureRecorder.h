#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "telemetry/FileDescriptor.h"
#include "telemetry/FileResult.h"

namespace pelorin {

// The recording of a live pass, as a KISS capture that "Open KISS File"
// reads back to the same records and stamps: for each frame a text stamp
// frame (command 9) and the frame, each between its own pair of FENDs. The
// file is opened for appending and never truncated; each frame goes to the
// system in one write as it arrives, so a crash of the program loses nothing
// that was received.
class CaptureRecorder {
public:
    explicit CaptureRecorder(std::string path);

    // Opens the file (creating it); false with Failure() set when it cannot
    // be, or when it is a link or not a regular file.
    bool Open();
    // False once a write failed; nothing more is written after that.
    bool Append(std::string_view stamp, std::span<const std::uint8_t> frame);
    void Close();

    const std::string& Path() const { return path_; }
    const FileResult& Failure() const { return failure_; }
    std::int64_t FramesRecorded() const { return frames_; }

private:
    std::string path_;
    FileDescriptor fd_;
    FileResult failure_;
    std::string entry_;
    std::int64_t frames_ = 0;
};

// "pass-2026-12-13T0215Z.kss": a recording's default name, from the UTC
// time it began.
std::string RecordingFileName(std::int64_t secondsSince1970);

}  // namespace pelorin
