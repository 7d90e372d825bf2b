#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "telemetry/FileDescriptor.h"
#include "telemetry/FileResult.h"

namespace pelorin {

// A regular file opened for reading, closed when the object goes. A FIFO,
// device or folder is refused before a byte is read: such inputs never end
// or block, and a capture is always a file on disk.
class InputFile {
public:
    explicit InputFile(const std::string& path);

    bool Ok() const { return fd_.IsOpen() && status_.Ok(); }
    // Why it could not be opened, or why the last read failed.
    const FileResult& Status() const { return status_; }

    // Reads up to buffer.size() bytes; 0 at the end of the file or after a
    // failure (Status() then tells which).
    std::size_t Read(std::span<std::uint8_t> buffer);
    std::uint64_t Size() const { return size_; }

private:
    FileDescriptor fd_;
    FileResult status_;
    std::uint64_t size_ = 0;
};

}  // namespace pelorin
