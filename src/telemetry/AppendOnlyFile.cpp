/*
 * Guards and appends to a file that must be a regular file reached without a symbolic link.
 * failure_ is sticky: once CanStart, Open, a failed write or Close sets it, Append returns false
 * without writing. The descriptor is opened lazily by the first Append, and Fail closes it.
 */
#include "telemetry/AppendOnlyFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

// "log" gives ".", "/log" gives "/", "a/b/log" gives "a/b".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

AppendOnlyFile::AppendOnlyFile(std::string path) : path_(std::move(path)) {}

bool AppendOnlyFile::CanStart() {
    if (!failure_.Ok()) return false;
    if (fd_.IsOpen()) return true;
    struct stat status {};
    // lstat, not stat, so a link is seen as itself instead of its target.
    if (::lstat(path_.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            failure_ = FileResult::Failed(ELOOP, path_, "a symbolic link, not a regular file");
        } else if (S_ISDIR(status.st_mode)) {
            failure_ = FileResult::Failed(EISDIR, path_);
        } else if (!S_ISREG(status.st_mode)) {
            failure_ = FileResult::Failed(EINVAL, path_, "not a regular file");
        } else if (::access(path_.c_str(), W_OK) != 0) {
            failure_ = FileResult::Failed(errno, path_);
        }
        // An existing, writable regular file passes without being opened.
        return failure_.Ok();
    }
    if (errno != ENOENT) {
        failure_ = FileResult::Failed(errno, path_);
    } else if (::access(FolderOf(path_).c_str(), W_OK | X_OK) != 0) {
        failure_ = FileResult::Failed(errno, path_);
    }
    return failure_.Ok();
}

bool AppendOnlyFile::HoldsEntries() const {
    struct stat status {};
    return ::lstat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

bool AppendOnlyFile::Open() {
    if (fd_.IsOpen()) return true;
    fd_ = OpenRegularForAppending(path_, failure_);
    return fd_.IsOpen();
}

bool AppendOnlyFile::Append(std::string_view entry) {
    if (!failure_.Ok() || !Open()) return false;
    std::size_t written = 0;
    const int code = WriteAllBytes(fd_.Get(), entry, &written);
    if (code == 0) return true;
    TakeBack(written);
    Fail(code);
    return false;
}

void AppendOnlyFile::TakeBack(std::size_t written) {
    // Cuts the partial entry off the end at the current offset; when fewer bytes lie before the
    // offset than were reported written, the file is left as it is.
    const off_t end = ::lseek(fd_.Get(), 0, SEEK_CUR);
    if (written > 0 && end >= static_cast<off_t>(written)) {
        static_cast<void>(::ftruncate(fd_.Get(), end - static_cast<off_t>(written)));
    }
}

void AppendOnlyFile::Fail(int code) {
    failure_ = FileResult::Failed(code, path_);
    fd_.Close();
}

void AppendOnlyFile::Close() {
    // A close error is kept only when no earlier failure was, so Failure() shows the first one.
    if (const int code = fd_.Close(); code != 0 && failure_.Ok()) {
        failure_ = FileResult::Failed(code, path_);
    }
}

}  // namespace pelorin
