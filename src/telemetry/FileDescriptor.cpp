#include "telemetry/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

FileDescriptor::~FileDescriptor() { Close(); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int FileDescriptor::Close() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is gone after close() even when it fails: never retry.
    return ::close(fd) == 0 ? 0 : errno;
}

FileDescriptor OpenRegularForAppending(const std::string& path, FileResult& failure) {
    // O_NONBLOCK: a FIFO without reader fails at once instead of hanging.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd.IsOpen()) {
        const int code = errno;
        // ELOOP: the name is a link; ENXIO: a FIFO or socket with no reader.
        const char* what = code == ELOOP ? "a symbolic link, not a regular file"
                           : code == ENXIO ? "not a regular file"
                                           : "";
        failure = FileResult::Failed(code, path, what);
        return fd;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        failure = FileResult::Failed(errno, path);
        return FileDescriptor();
    }
    if (!S_ISREG(status.st_mode)) {
        failure = FileResult::Failed(EINVAL, path, "not a regular file");
        return FileDescriptor();
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    failure = {};
    return fd;
}

int WriteAllBytes(int fd, std::string_view bytes, std::size_t* written) {
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count >= 0) {
            done += static_cast<std::size_t>(count);
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    if (written != nullptr) *written = done;
    return error;
}

}  // namespace pelorin
