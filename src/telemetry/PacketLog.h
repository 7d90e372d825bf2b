#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "telemetry/AppendOnlyFile.h"

namespace pelorin {

// The packet log: one entry per telemetry frame, 0xC0, the frame bytes with
// the KISS escapes undone, 0xC0, CR LF. The file only grows. It is opened
// on the first entry of a load and kept open until the load ends; each
// entry goes to the system in one write, and a write that fails part-way is
// taken back, so an entry is there whole or not at all; a crash of the
// program loses nothing that was logged.
class PacketLog {
public:
    // Frames longer than this are logged cut to it, with a marker.
    static constexpr std::size_t kMaxEntryFrameLength = std::size_t{64} * 1024;

    // An empty path logs nothing.
    explicit PacketLog(std::string path);
    ~PacketLog();
    PacketLog(const PacketLog&) = delete;
    PacketLog& operator=(const PacketLog&) = delete;

    // False when the entry could not be written; ErrorText() says why. After
    // a failure nothing more is written and the file is not opened again.
    // `frameLength` is the length of the whole frame when `frame` holds only
    // its start.
    bool Append(std::span<const std::uint8_t> frame, std::size_t frameLength);
    bool Append(std::span<const std::uint8_t> frame) { return Append(frame, frame.size()); }
    void Close();

    const std::string& Path() const { return file_.Path(); }
    // The failure that stopped the log; Ok() while there was none.
    const FileResult& Failure() const { return file_.Failure(); }
    // Entries whose frame was cut to kMaxEntryFrameLength bytes.
    std::int64_t CutEntries() const { return cutEntries_; }

private:
    AppendOnlyFile file_;
    std::int64_t cutEntries_ = 0;
    std::string entry_;
};

}  // namespace pelorin
