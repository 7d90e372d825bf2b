/*
 * Opens a path for reading only when it names a regular file, keeping the error number and, for
 * other kinds, a text naming the kind in status_. Read works only while no failure is recorded.
 */
#include "telemetry/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

const char* KindOfNonRegularFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

}  // namespace

InputFile::InputFile(const std::string& path) {
    status_.path = path;
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it is refused.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen()) {
        status_.code = errno;
        return;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        status_.code = errno;
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        // A folder gives EISDIR; a FIFO, device or socket gives EINVAL, with `what` such as "not a
        // regular file but a FIFO".
        status_.code = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        status_.what = std::string("not a regular file but ") + KindOfNonRegularFile(status.st_mode);
        return;
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    // The descriptor moves to fd_ only on success; on each early return the local closes it.
    fd_ = std::move(fd);
    size_ = static_cast<std::uint64_t>(status.st_size);
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) {
    if (!Ok()) return 0;
    for (;;) {
        const ssize_t count = ::read(fd_.Get(), buffer.data(), buffer.size());
        if (count >= 0) return static_cast<std::size_t>(count);
        // An interrupted read is retried; any other error stays in status_, so Ok() turns false
        // and later reads return 0.
        if (errno != EINTR) {
            status_.code = errno;
            return 0;
        }
    }
}

}  // namespace pelorin
