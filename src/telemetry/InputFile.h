#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pelorin {

// A regular file opened for reading, closed when the object goes. A FIFO,
// device or folder is refused before a byte is read: such inputs never end
// or block, and a capture is always a file on disk.
class InputFile {
public:
    // Opens the path; Ok() tells whether that worked, ErrorText() why not.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool Ok() const { return fd_ >= 0; }
    // The system error number of the last failure; 0 when none.
    int ErrorCode() const { return errorCode_; }
    std::string ErrorText() const;

    // Reads up to buffer.size() bytes; 0 at the end of the file or after a
    // failure (ErrorCode() then tells which).
    std::size_t Read(std::span<std::uint8_t> buffer);
    std::uint64_t Size() const { return size_; }

private:
    int fd_ = -1;
    int errorCode_ = 0;
    // What the path names when it is not a regular file, e.g. "a FIFO".
    const char* notRegular_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace pelorin
