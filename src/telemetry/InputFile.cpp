#include "telemetry/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "telemetry/SystemError.h"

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
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        errorCode_ = errno;
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        errorCode_ = errno;
        ::close(fd);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        errorCode_ = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        notRegular_ = KindOfNonRegularFile(status.st_mode);
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string InputFile::ErrorText() const {
    if (notRegular_ != nullptr) return std::string("not a regular file but ") + notRegular_;
    return SystemErrorText(errorCode_);
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) {
    if (fd_ < 0) return 0;
    for (;;) {
        const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) {
            errorCode_ = errno;
            return 0;
        }
    }
}

}  // namespace pelorin
