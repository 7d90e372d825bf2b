#include "telemetry/PacketLog.h"

#include <cerrno>
#include <cstring>

namespace pelorin {

PacketLog::PacketLog(std::string path) : path_(std::move(path)) {}

PacketLog::~PacketLog() { Close(); }

bool PacketLog::Open() {
    if (file_ != nullptr) return true;
    file_ = std::fopen(path_.c_str(), "ab");
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool PacketLog::Append(std::span<const std::uint8_t> frame) {
    if (path_.empty()) return true;
    if (!Open()) return false;
    static constexpr std::uint8_t kFend = 0xC0;
    static constexpr char kEntryEnd[] = {static_cast<char>(0xC0), '\r', '\n'};
    const bool written = std::fwrite(&kFend, 1, 1, file_) == 1 &&
                         std::fwrite(frame.data(), 1, frame.size(), file_) == frame.size() &&
                         std::fwrite(kEntryEnd, 1, sizeof kEntryEnd, file_) == sizeof kEntryEnd &&
                         std::fflush(file_) == 0;
    if (!written) {
        error_ = std::strerror(errno);
        // A half-written entry must not be followed by more of this load.
        Close();
    }
    return written;
}

void PacketLog::Close() {
    if (file_ != nullptr) {
        if (std::fclose(file_) != 0 && error_.empty()) {
            error_ = std::strerror(errno);
        }
        file_ = nullptr;
    }
}

}  // namespace pelorin
