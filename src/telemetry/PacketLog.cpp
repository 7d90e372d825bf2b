#include "telemetry/PacketLog.h"

#include <cerrno>
#include <unistd.h>

namespace pelorin {

PacketLog::PacketLog(std::string path) : path_(std::move(path)) {}

PacketLog::~PacketLog() { Close(); }

void PacketLog::Fail(int code) {
    failure_ = FileResult::Failed(code, path_);
    Close();
}

bool PacketLog::Open() {
    if (fd_.IsOpen()) return true;
    fd_ = OpenRegularForAppending(path_, failure_);
    return fd_.IsOpen();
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
