#include "output/CaptureRecorder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

CaptureRecorder::CaptureRecorder(std::string path) : path_(std::move(path)) {}

bool CaptureRecorder::Open() {
    if (fd_.IsOpen()) return true;
    // Never truncated; a link must not send the recording elsewhere.
    FileDescriptor fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd.IsOpen()) {
        const int code = errno;
        failure_ = FileResult::Failed(code, path_, code == ELOOP ? "a symbolic link, not a regular file" : "");
        return false;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        failure_ = FileResult::Failed(EINVAL, path_, "not a regular file");
        return false;
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    fd_ = std::move(fd);
    failure_ = {};
    return true;
}

bool CaptureRecorder::Append(std::string_view stamp, std::span<const std::uint8_t> frame) {
    if (!failure_.Ok() || !Open()) return false;
    entry_.clear();
    entry_ += kFend;
    entry_ += kTimestampCommand;
    // The stamp is text; its bytes are escaped like any frame's.
    AppendEscaped(entry_, {reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size()});
    entry_ += kFend;
    entry_ += kFend;
    AppendEscaped(entry_, frame);
    entry_ += kFend;
    if (const int code = WriteAllBytes(fd_.Get(), entry_); code != 0) {
        failure_ = FileResult::Failed(code, path_);
        fd_.Close();
        return false;
    }
    ++frames_;
    return true;
}

void CaptureRecorder::Close() {
    if (const int code = fd_.Close(); code != 0 && failure_.Ok()) {
        failure_ = FileResult::Failed(code, path_);
    }
}

std::string RecordingFileName(std::int64_t secondsSince1970) {
    // "YYYY-MM-DD HH:MM:SS" to "YYYY-MM-DDTHHMMZ".
    const std::string stamp = FormatUtcDateTime(secondsSince1970);
    return "pass-" + stamp.substr(0, 10) + "T" + stamp.substr(11, 2) + stamp.substr(14, 2) + "Z.kss";
}

}  // namespace pelorin
