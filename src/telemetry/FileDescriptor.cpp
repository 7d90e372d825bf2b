#include "telemetry/FileDescriptor.h"

#include <cerrno>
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

}  // namespace pelorin
