#include "capture/TextLineReader.h"

#include <algorithm>
#include <cstring>

#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::size_t ChunkSizeOf(const InputFile& input) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(input.Size() + 1, 4096, kChunkSize));
}

}  // namespace

TextLineReader::TextLineReader(InputFile& input, std::string_view alreadyRead, std::int64_t firstLineNumber,
                               UnendedLastLine lastLine)
    : input_(input),
      // A small file gets a buffer of its size: a zeroed MiB for each read
      // of a few lines cost more than the reading (content tests read
      // every file several times).
      buffer_(std::max(ChunkSizeOf(input), alreadyRead.size())),
      number_(firstLineNumber - 1),
      lastLine_(lastLine) {
    std::copy(alreadyRead.begin(), alreadyRead.end(), buffer_.begin());
    end_ = alreadyRead.size();
}

std::optional<TextLine> TextLineReader::Next() {
    for (;;) {
        if (const auto lineEnd = FindLineEnd()) {
            if (!discarding_) return Cut(lineEnd->first, lineEnd->second);
            // The end of an overlong line passed over.
            discarding_ = false;
            begin_ = lineEnd->second;
            if (!overlongUntold_) continue;
            overlongUntold_ = false;
            return TextLine{{}, ++number_, true};
        }
        if (ended_) {
            if (begin_ == end_ || discarding_ || lastLine_ == UnendedLastLine::Dropped) return std::nullopt;
            return Cut(end_, end_);
        }
        if (!discarding_ && end_ - begin_ > kMaxLineLength) {
            // Its text dropped as it comes: memory stays flat. Told at once,
            // so that a reader need not wait for the end of a line without
            // end, unless that end decides whether it is a line at all.
            discarding_ = true;
            begin_ = end_ = 0;
            if (lastLine_ == UnendedLastLine::Dropped) {
                overlongUntold_ = true;
                continue;
            }
            return TextLine{{}, ++number_, true};
        }
        if (discarding_) begin_ = end_ = 0;
        if (!Refill()) ended_ = true;
    }
}

std::optional<std::pair<std::size_t, std::size_t>> TextLineReader::FindLineEnd() const {
    const char* data = buffer_.data();
    const char* begin = data + begin_;
    const char* end = data + end_;
    const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    const char* stop = lineFeed != nullptr ? lineFeed : end;
    if (const auto* carriageReturn = static_cast<const char*>(std::memchr(begin, '\r', stop - begin))) {
        const auto at = static_cast<std::size_t>(carriageReturn - data);
        if (carriageReturn + 1 < end) return std::pair(at, at + 1 + (carriageReturn[1] == '\n' ? 1 : 0));
        if (ended_) return std::pair(at, end_);
        // Whether an LF follows the CR is told by the next piece.
        return std::nullopt;
    }
    if (lineFeed == nullptr) return std::nullopt;
    const auto at = static_cast<std::size_t>(lineFeed - data);
    return std::pair(at, at + 1);
}

bool TextLineReader::Refill() {
    const std::size_t kept = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    // A file that grew since it was opened: room for a line up to the longest.
    if (end_ == buffer_.size()) buffer_.resize(std::min(buffer_.size() * 2, std::max(kChunkSize, buffer_.size())));
    const std::size_t count = input_.Read(std::span<std::uint8_t>(
        reinterpret_cast<std::uint8_t*>(buffer_.data()) + end_, buffer_.size() - end_));
    end_ += count;
    return count > 0;
}

TextLine TextLineReader::Cut(std::size_t end, std::size_t next) {
    TextLine line{std::string_view(buffer_.data() + begin_, end - begin_), ++number_, false};
    if (line.number == 1 && line.text.starts_with(kByteOrderMark)) line.text.remove_prefix(kByteOrderMark.size());
    if (line.text.size() > kMaxLineLength) line = TextLine{{}, line.number, true};
    begin_ = next;
    return line;
}

bool IsBlankLine(std::string_view text) { return Trim(text, kBlanks).empty(); }

std::optional<std::int64_t> FindFirstFittingLine(const std::string& path,
                                                 const std::function<bool(std::string_view)>& fits,
                                                 const std::function<bool(std::string_view)>& skip) {
    InputFile input(path);
    if (!input.Ok()) return std::nullopt;
    TextLineReader lines(input);
    int unfit = 0;
    while (const auto line = lines.Next()) {
        if (!line->overlong && (IsBlankLine(line->text) || (skip && skip(line->text)))) continue;
        if (line->overlong) return std::nullopt;
        if (fits(line->text)) return line->number;
        if (++unfit > kMaxLeadingUnfitLines) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace pelorin
