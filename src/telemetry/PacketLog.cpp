#include "telemetry/PacketLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

PacketLog::PacketLog(std::string path) : path_(std::move(path)) {}

PacketLog::~PacketLog() { Close(); }

void PacketLog::Fail(int code, std::string what) {
    failure_ = FileResult::Failed(code, path_, std::move(what));
    Close();
}

bool PacketLog::Open() {
    if (fd_.IsOpen()) return true;
    // O_NOFOLLOW: a planted link must not turn the log into a write to
    // another file. O_NONBLOCK: a FIFO must not stall the load.
    FileDescriptor fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd.IsOpen()) {
        const int code = errno;
        // ELOOP: the name is a link; ENXIO: a FIFO or socket with no reader.
        if (code == ELOOP) {
            Fail(code, "a symbolic link, not a regular file");
        } else {
            Fail(code, code == ENXIO ? "not a regular file" : "");
        }
        return false;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        Fail(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        Fail(EINVAL, "not a regular file");
        return false;
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    fd_ = std::move(fd);
    return true;
}

bool PacketLog::Append(std::span<const std::uint8_t> frame, std::size_t frameLength) {
    if (path_.empty()) return true;
    if (!failure_.Ok() || !Open()) return false;
    const bool cut = frameLength > kMaxEntryFrameLength || frameLength > frame.size();
    const auto logged = frame.first(cut ? kMaxEntryFrameLength : frame.size());
    entry_.clear();
    entry_ += static_cast<char>(0xC0);
    entry_.append(reinterpret_cast<const char*>(logged.data()), logged.size());
    entry_ += static_cast<char>(0xC0);
    if (cut) {
        // Outside the FENDs, so a reader of the log passes over the marker.
        entry_ += " [frame of " + std::to_string(frameLength) + " bytes cut]";
        ++cutEntries_;
    }
    entry_ += "\r\n";
    return WriteEntry();
}

bool PacketLog::WriteEntry() {
    std::size_t written = 0;
    const int code = WriteAllBytes(fd_.Get(), entry_, &written);
    if (code == 0) return true;
    // Take the torn part back, so the log holds whole entries only.
    const off_t end = ::lseek(fd_.Get(), 0, SEEK_CUR);
    if (written > 0 && end >= static_cast<off_t>(written)) {
        static_cast<void>(::ftruncate(fd_.Get(), end - static_cast<off_t>(written)));
    }
    Fail(code);
    return false;
}

void PacketLog::Close() {
    const int code = fd_.Close();
    if (code != 0 && failure_.Ok()) {
        failure_ = FileResult::Failed(code, path_);
    }
}

}  // namespace pelorin
