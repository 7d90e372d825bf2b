#include "capture/KissFileReader.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "capture/KissDeframer.h"
#include "telemetry/InputFile.h"
#include "telemetry/KissFraming.h"

namespace pelorin {
namespace {

// Large enough to keep the system calls few, small enough to stay in the
// cache between the read and the scan.
constexpr std::size_t kChunkSize = std::size_t{256} * 1024;

bool HoldsFend(std::span<const std::uint8_t> bytes) {
    return std::find(bytes.begin(), bytes.end(), kKissFend) != bytes.end();
}

// No control characters but those of text layout, and mostly printable
// ASCII: a capture's binary frames fail the one or the other at once.
bool LooksLikeText(std::span<const std::uint8_t> bytes) {
    std::size_t printable = 0;
    for (const std::uint8_t byte : bytes) {
        const bool layout = byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
        if ((byte < 0x20 && !layout) || byte == 0x7F || byte == kKissFend) return false;
        if (byte < 0x7F) ++printable;
    }
    return !bytes.empty() && printable * 4 >= bytes.size() * 3;
}

}  // namespace

void ReadKissFile(const std::string& path, FrameDispatcher& dispatcher, FileReport& file) {
    InputFile input(path);
    if (!input.Ok()) {
        file.NoteReadFailure(input.Status());
        return;
    }
    dispatcher.BeginFile(file);
    KissDeframer deframer(dispatcher);
    std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(kChunkSize, input.Size() + 1));
    bool startsAsText = false;
    bool first = true;
    while (const std::size_t count = input.Read(chunk)) {
        const std::span<const std::uint8_t> bytes(chunk.data(), count);
        if (first) startsAsText = LooksLikeText(bytes.first(std::min(count, CaptureReader::kSniffLength)));
        first = false;
        deframer.Feed(bytes);
    }
    if (!input.Status().Ok()) {
        file.NoteReadFailure(input.Status());
    }
    deframer.Finish();
    file.skippedBytes = deframer.SkippedBytes();
    // A mistaken or damaged export would otherwise give "0 records" as if
    // it were an empty capture.
    if (file.frames == 0 && startsAsText && file.readFailure.Ok()) {
        file.NoteReadFailure(FileResult::Failed(EINVAL, path, std::string(kNoKnownFormat)));
    }
}

std::optional<ContentFit> LooksLikeKiss(const std::string& path) {
    InputFile input(path);
    std::vector<std::uint8_t> head(CaptureReader::kSniffLength);
    head.resize(input.Ok() ? input.Read(head) : 0);
    if (!HoldsFend(head)) return std::nullopt;
    return ContentFit{ContentFit::Strength::Capture, 1};
}

}  // namespace pelorin
