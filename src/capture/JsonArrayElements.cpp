/*
 * Splits a top-level JSON array into the text of each element without parsing it: Next skips
 * blanks and commas, then follows strings, escapes and bracket depth to find where the element
 * ends. An element that lies whole in one buffered piece is returned as a view into buffer_. One
 * that runs across a Refill is gathered into carried_ by Keep, and one over kMaxElementLength is
 * flagged overlong with no text. Refill overwrites buffer_, so a returned view lasts only until
 * the next call.
 */
#include "capture/JsonArrayElements.h"

#include <algorithm>
#include <cstring>

namespace pelorin {
namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;

bool IsSpaceOrComma(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

}  // namespace

JsonArrayElements::JsonArrayElements(InputFile& input, std::string_view alreadyRead, std::int64_t line)
    // A small file gets a buffer of its size, not a zeroed MiB.
    : input_(input),
      buffer_(std::max(static_cast<std::size_t>(std::clamp<std::uint64_t>(input.Size() + 1, 4096, kChunkSize)),
                       alreadyRead.size())),
      line_(line) {
    // The max with alreadyRead.size() makes the buffer big enough to take these bytes, which are
    // scanned first.
    std::copy(alreadyRead.begin(), alreadyRead.end(), buffer_.begin());
    end_ = alreadyRead.size();
}

std::optional<JsonElement> JsonArrayElements::Next() {
    if (closed_) return std::nullopt;
    for (;; ++position_) {
        // The end of the file and a failed read both close the array, as a "]" does.
        if (position_ == end_ && !Refill()) {
            closed_ = true;
            return std::nullopt;
        }
        const char c = buffer_[position_];
        if (c == ']') {
            closed_ = true;
            return std::nullopt;
        }
        if (!IsSpaceOrComma(c)) break;
        if (c == '\n') ++line_;
    }
    // Taken before the element's own newlines are counted.
    const std::int64_t line = line_;
    carried_.clear();
    overlong_ = false;
    elementBegin_ = position_;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (;;) {
        if (position_ == end_) {
            // The refill will overwrite the buffer, so the element so far goes into carried_ and
            // the element goes on from the start of the new piece.
            Keep(end_);
            elementBegin_ = 0;
            if (!Refill()) {
                // Cut off by the end of the file: its parser tells what is missing.
                closed_ = true;
                break;
            }
            continue;
        }
        if (inString && !escaped) {
            // The hex of a frame is most of an element: to its end at memchr's pace.
            const char* from = buffer_.data() + position_;
            const char* end = buffer_.data() + end_;
            const char* stop = static_cast<const char*>(std::memchr(from, '"', end - from));
            if (stop == nullptr) stop = end;
            // Also stopping at a backslash lets the escape be handled one byte at a time below.
            if (const void* backslash = std::memchr(from, '\\', stop - from)) stop = static_cast<const char*>(backslash);
            line_ += std::count(from, stop, '\n');
            position_ = static_cast<std::size_t>(stop - buffer_.data());
            if (position_ == end_) continue;
        }
        const char c = buffer_[position_];
        if (c == '\n') ++line_;
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            ++position_;
            continue;
        }
        // A bare value such as a number ends here; the comma or "]" is left for the next call.
        if (depth == 0 && (c == ',' || c == ']')) break;
        ++position_;
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0 && --depth == 0) {
            break;
        }
    }
    // Whole in one piece and within the limit: a view into buffer_, with no copy.
    if (carried_.empty() && !overlong_) {
        const std::string_view text(buffer_.data() + elementBegin_, position_ - elementBegin_);
        if (text.size() <= kMaxElementLength) return JsonElement{text, line, false};
    }
    // Otherwise the last piece joins carried_, and a one-piece element over the limit is flagged
    // overlong here.
    Keep(position_);
    return JsonElement{overlong_ ? std::string_view() : std::string_view(carried_), line, overlong_};
}

bool JsonArrayElements::Refill() {
    position_ = 0;
    // Reads into the buffer from its start, so whatever of the previous piece Keep has not taken
    // is lost.
    end_ = input_.Read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size()));
    return end_ > 0;
}

void JsonArrayElements::Keep(std::size_t end) {
    if (overlong_) return;
    if (carried_.size() + (end - elementBegin_) > kMaxElementLength) {
        // Only counted: memory stays flat on an element without end.
        overlong_ = true;
        carried_ = std::string();
        return;
    }
    carried_.append(buffer_.data() + elementBegin_, end - elementBegin_);
}

}  // namespace pelorin
