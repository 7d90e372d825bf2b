#include "output/CaptureRecorder.h"

#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

constexpr char kFend = static_cast<char>(0xC0);
constexpr char kFesc = static_cast<char>(0xDB);
constexpr char kTfend = static_cast<char>(0xDC);
constexpr char kTfesc = static_cast<char>(0xDD);
constexpr char kTimestampCommand = 9;

void AppendEscaped(std::string& out, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        const auto c = static_cast<char>(byte);
        if (c == kFend) {
            out += kFesc;
            out += kTfend;
        } else if (c == kFesc) {
            out += kFesc;
            out += kTfesc;
        } else {
            out += c;
        }
    }
}

}  // namespace

CaptureRecorder::CaptureRecorder(std::string path) : file_(std::move(path)) {}

bool CaptureRecorder::Append(std::string_view stamp, std::span<const std::uint8_t> frame) {
    if (!file_.Failure().Ok()) return false;
    entry_.clear();
    entry_ += kFend;
    entry_ += kTimestampCommand;
    // The stamp is text; its bytes are escaped like any frame's.
    AppendEscaped(entry_, {reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size()});
    entry_ += kFend;
    entry_ += kFend;
    AppendEscaped(entry_, frame);
    entry_ += kFend;
    if (!file_.Append(entry_)) return false;
    ++frames_;
    return true;
}

std::string RecordingFileName(std::int64_t secondsSince1970) {
    // "YYYY-MM-DD HH:MM:SS" to "YYYY-MM-DDTHHMMZ".
    const std::string stamp = FormatUtcDateTime(secondsSince1970);
    return "pass-" + stamp.substr(0, 10) + "T" + stamp.substr(11, 2) + stamp.substr(14, 2) + "Z.kss";
}

}  // namespace pelorin
