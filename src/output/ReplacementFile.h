#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "telemetry/FileDescriptor.h"
#include "telemetry/FileResult.h"

namespace pelorin {

// A file written in pieces and put in place of its target only when it is
// finished: the bytes go to a hidden temporary file beside the target, which
// Commit() flushes to disk and renames over it, so a full disk, a kill or a
// second writer never leaves a cut or mixed file, and a failure or Abandon()
// keeps the old one. A symbolic link is followed, so the file it points to is
// replaced. A target that exists and is no regular file (a device, a FIFO) is
// written directly. A target without write permission is refused, as cp
// refuses it, even to root: a file with no write bit at all says it is not
// to be replaced. Temporaries that an earlier writer of the same target left
// behind when it was killed are removed when the file is opened.
class ReplacementFile {
public:
    static constexpr off_t kWriteBackStep = off_t{1} << 20;

    explicit ReplacementFile(const std::string& path);
    // Removes the temporary of a file not committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False after the first failure, which Failure() tells.
    bool Ok() const { return failure_.Ok(); }
    const FileResult& Failure() const { return failure_; }
    // The temporary's path; empty when the target is written directly.
    const std::string& TemporaryPath() const { return temporary_; }

    // Appends the bytes; nothing after a failure.
    void Write(std::string_view bytes);
    // Flushes, closes and puts the file in place; what that came to. A
    // failure names the file as the caller named it.
    FileResult Commit();
    // Drops what was written; the target stays as it was.
    void Abandon();

private:
    void OpenTemporary(mode_t mode);
    void OpenInPlace();
    void Fail(int code);

    // As the caller named it, and after following links.
    std::string path_;
    std::string target_;
    std::string temporary_;
    FileDescriptor fd_;
    FileResult failure_;
    bool finished_ = false;
    // Bytes written, and where the part not yet handed to the disk begins.
    off_t written_ = 0;
    off_t writeBackFrom_ = 0;
};

}  // namespace pelorin
