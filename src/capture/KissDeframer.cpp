#include "capture/KissDeframer.h"

#include <algorithm>
#include <cstring>

namespace pelorin {
namespace {

const std::uint8_t* Find(const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t byte) {
    return static_cast<const std::uint8_t*>(std::memchr(begin, byte, static_cast<std::size_t>(end - begin)));
}

}  // namespace

KissDeframer::KissDeframer(KissFrameSink& sink) : sink_(sink) { bytes_.reserve(kHeadLength); }

void KissDeframer::Feed(std::span<const std::uint8_t> chunk) {
    const std::uint8_t* cursor = chunk.data();
    const std::uint8_t* end = cursor + chunk.size();
    while (cursor < end) {
        cursor = state_ == State::BeforeFirstFend ? FeedBeforeFirstFend(cursor, end) : FeedInFrame(cursor, end);
    }
}

const std::uint8_t* KissDeframer::FeedBeforeFirstFend(const std::uint8_t* cursor, const std::uint8_t* end) {
    const std::uint8_t* fend = Find(cursor, end, kFend);
    if (fend == nullptr) {
        skippedBytes_ += static_cast<std::uint64_t>(end - cursor);
        return end;
    }
    skippedBytes_ += static_cast<std::uint64_t>(fend - cursor);
    state_ = State::InFrame;
    return fend + 1;
}

const std::uint8_t* KissDeframer::FeedInFrame(const std::uint8_t* cursor, const std::uint8_t* end) {
    const std::uint8_t* fend = Find(cursor, end, kFend);
    if (fend == nullptr) {
        AppendUnescaped(cursor, end);
        return end;
    }
    AppendUnescaped(cursor, fend);
    // The FEND that closes this frame opens the next one.
    EmitFrame();
    return fend + 1;
}

void KissDeframer::AppendUnescaped(const std::uint8_t* cursor, const std::uint8_t* end) {
    while (cursor < end) {
        if (pendingEscape_) {
            pendingEscape_ = false;
            const std::uint8_t escaped = *cursor++;
            if (escaped == kTfend) {
                AppendByte(kFend);
            } else if (escaped == kTfesc) {
                AppendByte(kFesc);
            } else {
                // Not an escape: both bytes stand, and the second one does
                // not start another escape.
                AppendByte(kFesc);
                AppendByte(escaped);
            }
            continue;
        }
        const std::uint8_t* fesc = Find(cursor, end, kFesc);
        const std::uint8_t* runEnd = fesc != nullptr ? fesc : end;
        AppendRun(cursor, runEnd);
        cursor = runEnd;
        if (fesc != nullptr) {
            pendingEscape_ = true;
            ++cursor;
        }
    }
}

void KissDeframer::AppendRun(const std::uint8_t* begin, const std::uint8_t* end) {
    if (!keepWhole_ && length_ + static_cast<std::size_t>(end - begin) > kHeadLength) {
        if (length_ < kHeadLength) {
            const std::uint8_t* headEnd = begin + (kHeadLength - length_);
            bytes_.insert(bytes_.end(), begin, headEnd);
            length_ = kHeadLength;
            begin = headEnd;
        }
        if (!keepDecided_) {
            keepWhole_ = sink_.KeepWholeFrame(bytes_);
            keepDecided_ = true;
        }
        if (!keepWhole_) {
            length_ += static_cast<std::size_t>(end - begin);
            return;
        }
    }
    const std::size_t room = kMaxKeptLength - std::min(kMaxKeptLength, bytes_.size());
    const std::size_t kept = std::min(room, static_cast<std::size_t>(end - begin));
    bytes_.insert(bytes_.end(), begin, begin + kept);
    length_ += static_cast<std::size_t>(end - begin);
}

void KissDeframer::EmitFrame() {
    if (pendingEscape_) {
        // A FESC that ends the frame escapes nothing and stands as it is.
        pendingEscape_ = false;
        AppendByte(kFesc);
    }
    // Back-to-back FENDs are fill between frames, not frames.
    if (length_ > 0) {
        sink_.OnFrame(KissFrame{bytes_, length_});
    }
    bytes_.clear();
    length_ = 0;
    keepWhole_ = false;
    keepDecided_ = false;
}

void KissDeframer::Finish() {
    if (state_ == State::InFrame) {
        EmitFrame();
    }
    state_ = State::BeforeFirstFend;
}

}  // namespace pelorin
