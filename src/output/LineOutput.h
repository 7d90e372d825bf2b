#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry/FileResult.h"

namespace pelorin {

// Lines streamed to standard output, a FIFO or a file while a live pass
// goes on, written so that the caller never waits on the reader: a reader
// that stalls gets the lines it does not take queued up to kMaxPendingBytes,
// and the lines beyond that are dropped and counted; a FIFO is opened
// without waiting for its reader (Open() is then tried again). Each line is
// written whole or not at all unless the reader stops in the middle of it.
class LineOutput {
public:
    static constexpr std::size_t kMaxPendingBytes = std::size_t{1} << 20;

    // "-": standard output. Otherwise a path, appended to and created.
    explicit LineOutput(std::string path);
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    // False with Failure() set when the output cannot be opened; false with
    // WaitingForReader() when it is a FIFO that no one reads yet.
    bool Open();
    bool WaitingForReader() const { return fd_ < 0 && failure_.Ok(); }

    // Queues the line and writes what the reader takes now. False when the
    // line was dropped or the output failed.
    bool Write(std::string_view line);
    // Writes of the queued lines what the reader takes now.
    void Flush();
    bool HasPending() const { return !pending_.empty(); }
    // The end: what the reader did not take is counted as dropped.
    void Finish();

    // The descriptor to watch for room, or -1 while it is not open.
    int Descriptor() const { return fd_; }
    // "standard output" or the path.
    const std::string& Name() const { return name_; }
    const FileResult& Failure() const { return failure_; }
    // Lines never written because the reader did not take them.
    std::int64_t DroppedLines() const { return droppedLines_; }

private:
    void Fail(int code);

    std::string path_;
    std::string name_;
    int fd_ = -1;
    bool ownsFd_ = false;
    // The flags of standard output before it was made non-blocking.
    int savedFlags_ = -1;
    FileResult failure_;
    std::string pending_;
    std::int64_t droppedLines_ = 0;
};

}  // namespace pelorin
