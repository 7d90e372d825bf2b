#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace pelorin {

// The packet log: one entry per decoded frame, 0xC0, the frame bytes with
// the KISS escapes undone, 0xC0, CR LF. The file only grows. It is opened
// on the first entry of a load and kept open until the load ends; every
// entry is flushed to the system at once, so a crash of the program loses
// nothing that was logged.
class PacketLog {
public:
    // An empty path logs nothing.
    explicit PacketLog(std::string path);
    ~PacketLog();
    PacketLog(const PacketLog&) = delete;
    PacketLog& operator=(const PacketLog&) = delete;

    // False when the entry could not be written; Error() says why.
    bool Append(std::span<const std::uint8_t> frame);
    void Close();

    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    bool Open();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::string error_;
};

}  // namespace pelorin
