#include "capture/TextLineReader.h"

#include <cstring>

namespace pelorin {
namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;

}  // namespace

TextLineReader::TextLineReader(InputFile& input) : input_(input), buffer_(kChunkSize) {}

std::optional<TextLine> TextLineReader::Next() {
    for (;;) {
        const char* data = buffer_.data();
        if (const void* lineFeed = std::memchr(data + begin_, '\n', end_ - begin_)) {
            const auto end = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - data);
            return Cut(end, end + 1);
        }
        if (ended_) {
            if (begin_ == end_ && !skipping_) return std::nullopt;
            return Cut(end_, end_);
        }
        if (!Refill()) ended_ = true;
    }
}

bool TextLineReader::Refill() {
    const std::size_t kept = end_ - begin_;
    if (skipping_ || kept > kMaxLineLength) {
        // An overlong line is only counted: its text is dropped as it comes.
        skipping_ = true;
        begin_ = end_ = 0;
    } else {
        std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
        begin_ = 0;
        end_ = kept;
    }
    const std::size_t count = input_.Read(std::span<std::uint8_t>(
        reinterpret_cast<std::uint8_t*>(buffer_.data()) + end_, buffer_.size() - end_));
    end_ += count;
    return count > 0;
}

TextLine TextLineReader::Cut(std::size_t end, std::size_t next) {
    TextLine line{std::string_view(buffer_.data() + begin_, end - begin_), ++number_, skipping_};
    if (line.text.ends_with('\r')) line.text.remove_suffix(1);
    if (line.text.size() > kMaxLineLength) line.overlong = true;
    if (line.overlong) line.text = {};
    skipping_ = false;
    begin_ = next;
    return line;
}

}  // namespace pelorin
