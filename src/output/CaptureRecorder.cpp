/*
 * Writes each received frame to an append-only KISS capture. Append builds one entry in a reused
 * buffer: a stamp frame with the timestamp command, then the data frame, each escaped and between
 * two FENDs. It hands the whole entry to the file in one Append call. RecordingFileName makes the
 * default name from a start time.
 */
#include "output/CaptureRecorder.h"

#include "telemetry/KissFraming.h"
#include "telemetry/TextHelpers.h"

namespace pelorin {

CaptureRecorder::CaptureRecorder(std::string path) : file_(std::move(path)) {}

bool CaptureRecorder::Append(std::string_view stamp, std::span<const std::uint8_t> frame) {
    // After the file reports a failure, no further entry is built or written.
    if (!file_.Failure().Ok()) return false;
    entry_.clear();
    entry_ += static_cast<char>(kKissFend);
    entry_ += static_cast<char>(kKissTimestampCommand);
    // The stamp is text; its bytes are escaped like any frame's.
    AppendKissEscaped(entry_, {reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size()});
    entry_ += static_cast<char>(kKissFend);
    entry_ += static_cast<char>(kKissFend);
    AppendKissEscaped(entry_, frame);
    entry_ += static_cast<char>(kKissFend);
    if (!file_.Append(entry_)) return false;
    // Counts only frames whose write succeeded.
    ++frames_;
    return true;
}

std::string RecordingFileName(std::int64_t secondsSince1970) {
    // "YYYY-MM-DD HH:MM:SS" to "YYYY-MM-DDTHHMMZ".
    const std::string stamp = FormatUtcDateTime(secondsSince1970);
    // For "2026-12-13 02:15:07" this takes "2026-12-13", "02" and "15", giving
    // "pass-2026-12-13T0215Z.kss"; the seconds are dropped.
    return "pass-" + stamp.substr(0, 10) + "T" + stamp.substr(11, 2) + stamp.substr(14, 2) + "Z.kss";
}

}  // namespace pelorin
