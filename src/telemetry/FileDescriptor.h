#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "telemetry/FileResult.h"

namespace pelorin {

// An open file descriptor that is closed when the object goes; Close()
// closes it earlier and tells whether that worked, since a failed close can
// be the first sign of a write that did not reach the disk.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    // 0, or the system error number of a failed close.
    int Close();

private:
    int fd_ = -1;
};

// Opens a regular file for appending, creating it: never through a link
// (a planted link must not send the bytes to another file), never a FIFO or
// device (which would stall or swallow them). On failure the descriptor is
// closed and `failure` says why.
FileDescriptor OpenRegularForAppending(const std::string& path, FileResult& failure);

// Writes all the bytes to the descriptor, going on after short writes and
// interruptions; 0, or the system error number of the write that failed.
// `written` (when given) says how many bytes went out before that.
int WriteAllBytes(int fd, std::string_view bytes, std::size_t* written = nullptr);

}  // namespace pelorin
