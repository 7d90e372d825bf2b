#pragma once

#include <string>
#include <string_view>

#include "telemetry/FileDescriptor.h"
#include "telemetry/FileResult.h"

namespace pelorin {

// A file that only grows by whole entries: the packet log and the recording
// of a live pass. It is made on the first entry, never truncated, and never
// reached through a link or anything but a regular file. Each entry goes to
// the system in one write; one that fails part-way (a full disk) is taken
// back, so the file ends with a whole entry, and nothing is written after a
// failure.
class AppendOnlyFile {
public:
    explicit AppendOnlyFile(std::string path);

    // Whether the first entry could be written, without making the file:
    // false with Failure() set when the name is a link, a folder, a FIFO or
    // a device, or when its folder is missing or not writable.
    bool CanStart();
    // The file is there already and holds earlier entries.
    bool HoldsEntries() const;
    // False once an entry could not be written whole.
    bool Append(std::string_view entry);
    void Close();

    const std::string& Path() const { return path_; }
    // The failure that stopped the file; Ok() while there was none.
    const FileResult& Failure() const { return failure_; }

private:
    bool Open();
    void TakeBack(std::size_t written);
    void Fail(int code);

    std::string path_;
    FileDescriptor fd_;
    FileResult failure_;
};

}  // namespace pelorin
