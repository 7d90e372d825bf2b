#include "telemetry/PacketLog.h"

#include <algorithm>

#include "telemetry/KissFraming.h"

namespace pelorin {

PacketLog::PacketLog(std::string path) : file_(std::move(path)) {}

PacketLog::~PacketLog() { Close(); }

bool PacketLog::Append(std::span<const std::uint8_t> frame, std::size_t frameLength) {
    if (file_.Path().empty()) return true;
    if (!file_.Failure().Ok()) return false;
    const bool cut = frameLength > kMaxEntryFrameLength || frameLength > frame.size();
    // `frame` may hold only the start of the frame: never more than it holds.
    const auto logged = frame.first(std::min(frame.size(), kMaxEntryFrameLength));
    entry_.clear();
    entry_ += static_cast<char>(kKissFend);
    entry_.append(reinterpret_cast<const char*>(logged.data()), logged.size());
    entry_ += static_cast<char>(kKissFend);
    if (cut) {
        // Outside the FENDs, so a reader of the log passes over the marker.
        entry_ += " [frame of " + std::to_string(frameLength) + " bytes cut]";
    }
    entry_ += "\r\n";
    if (!file_.Append(entry_)) return false;
    if (cut) ++cutEntries_;
    return true;
}

void PacketLog::Close() { file_.Close(); }

}  // namespace pelorin
