#include "output/LineOutput.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

bool IsPipeOrSocket(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

}  // namespace

LineOutput::LineOutput(std::string path)
    : path_(std::move(path)), name_(path_ == "-" ? "standard output" : path_) {}

LineOutput::~LineOutput() {
    if (ownsFd_) ::close(fd_);
    if (savedFlags_ >= 0) ::fcntl(fd_, F_SETFL, savedFlags_);
}

bool LineOutput::Open() {
    if (fd_ >= 0) return true;
    if (!failure_.Ok()) return false;
    if (path_ == "-") {
        fd_ = STDOUT_FILENO;
        // Only a pipe or socket can stall; a terminal shared with the shell
        // keeps its flags.
        if (IsPipeOrSocket(fd_)) {
            savedFlags_ = ::fcntl(fd_, F_GETFL);
            if (savedFlags_ >= 0) ::fcntl(fd_, F_SETFL, savedFlags_ | O_NONBLOCK);
        }
        return true;
    }
    // Appended: a stream never destroys what an earlier run wrote.
    // O_NONBLOCK: a FIFO without reader fails with ENXIO instead of waiting.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        if (errno != ENXIO) failure_ = FileResult::Failed(errno, path_);
        return false;
    }
    fd_ = fd;
    ownsFd_ = true;
    Flush();
    return true;
}

bool LineOutput::Write(std::string_view line) {
    if (!failure_.Ok()) return false;
    if (pending_.size() + line.size() > kMaxPendingBytes) {
        ++droppedLines_;
        return false;
    }
    pending_.append(line);
    Flush();
    return failure_.Ok();
}

void LineOutput::Flush() {
    std::size_t done = 0;
    while (fd_ >= 0 && failure_.Ok() && done < pending_.size()) {
        const ssize_t count = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (count >= 0) {
            done += static_cast<std::size_t>(count);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR) {
            Fail(errno);
        }
    }
    pending_.erase(0, done);
}

void LineOutput::Finish() {
    Flush();
    droppedLines_ += std::count(pending_.begin(), pending_.end(), '\n');
    pending_.clear();
}

void LineOutput::Fail(int code) {
    failure_ = FileResult::Failed(code, name_);
    // What the reader never took is lost with it.
    pending_.clear();
}

}  // namespace pelorin
