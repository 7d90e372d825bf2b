#include "capture/KissFileReader.h"

#include <algorithm>
#include <vector>

#include "capture/KissDeframer.h"
#include "telemetry/InputFile.h"

namespace pelorin {
namespace {

// Large enough to keep the system calls few, small enough to stay in the
// cache between the read and the scan.
constexpr std::size_t kChunkSize = std::size_t{256} * 1024;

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
    while (const std::size_t count = input.Read(chunk)) {
        deframer.Feed(std::span<const std::uint8_t>(chunk.data(), count));
    }
    if (!input.Status().Ok()) {
        file.NoteReadFailure(input.Status());
    }
    deframer.Finish();
    file.skippedBytes = deframer.SkippedBytes();
}

bool LooksLikeKiss(std::span<const std::uint8_t> head) {
    return std::find(head.begin(), head.end(), KissDeframer::kFend) != head.end();
}

}  // namespace pelorin
