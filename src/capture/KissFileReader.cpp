#include "capture/KissFileReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/KissDeframer.h"

namespace pelorin {
namespace {

constexpr std::size_t kChunkSize = std::size_t{256} * 1024;

}  // namespace

void ReadKissFile(const std::string& path, FrameDispatcher& dispatcher, FileReport& file) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        file.readError = std::strerror(errno);
        return;
    }
    dispatcher.BeginFile(file);
    KissDeframer deframer(dispatcher);
    std::vector<std::uint8_t> chunk(kChunkSize);
    std::size_t count = 0;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), stream)) > 0) {
        deframer.Feed(std::span<const std::uint8_t>(chunk.data(), count));
    }
    if (std::ferror(stream) != 0) {
        file.readError = std::strerror(errno);
    }
    deframer.Finish();
    file.skippedBytes = deframer.SkippedBytes();
    std::fclose(stream);
}

}  // namespace pelorin
