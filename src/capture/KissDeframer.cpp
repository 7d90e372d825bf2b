#include "capture/KissDeframer.h"

#include <algorithm>
#include <cstring>

#include "capture/KissScan.h"

namespace pelorin {
namespace {

const std::uint8_t* Find(const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t byte) {
    return static_cast<const std::uint8_t*>(std::memchr(begin, byte, static_cast<std::size_t>(end - begin)));
}

}  // namespace

// One byte of room: an escape that does not escape adds two bytes at once.
KissDeframer::KissDeframer(KissFrameSink& sink) : sink_(sink), bytes_(kMaxKeptLength + 1) {}

void KissDeframer::Feed(std::span<const std::uint8_t> chunk) {
    const std::uint8_t* cursor = chunk.data();
    const std::uint8_t* end = cursor + chunk.size();
    while (cursor < end) {
        cursor = state_ == State::BeforeFirstFend ? FeedBeforeFirstFend(cursor, end) : FeedInFrame(cursor, end);
    }
    // A frame that goes on in the next chunk cannot point into this one.
    if (uncopiedStart_ != nullptr) {
        CopyUncopied(end);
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
    if (length_ == 0 && !pendingEscape_ && uncopiedStart_ == nullptr) {
        uncopiedStart_ = cursor;
    }
    if (pendingEscape_) {
        pendingEscape_ = false;
        cursor = TakeEscapedByte(cursor);
    }
    while (cursor < end) {
        const std::size_t held =
            uncopiedStart_ != nullptr ? static_cast<std::size_t>(cursor - uncopiedStart_) : kept_;
        if (held >= keepLimit_) {
            if (decided_) return CountToFend(cursor, end);
            AskSink(uncopiedStart_ != nullptr ? std::span<const std::uint8_t>(uncopiedStart_, kDecisionLength)
                                              : std::span<const std::uint8_t>(bytes_.data(), kDecisionLength));
            continue;
        }
        // Scan no further than the bytes still to be kept.
        const std::uint8_t* scanEnd = cursor + std::min(static_cast<std::size_t>(end - cursor), keepLimit_ - held);
        const std::uint8_t* special = FindFendOrFesc(cursor, scanEnd, end);
        if (uncopiedStart_ == nullptr) AppendRun(cursor, special);
        cursor = special;
        if (special == scanEnd) continue;
        if (*special == kFend) {
            // The FEND that closes this frame opens the next one.
            if (uncopiedStart_ != nullptr) {
                EmitUncopiedFrame(special);
            } else {
                EmitFrame();
            }
            return special + 1;
        }
        if (uncopiedStart_ != nullptr) CopyUncopied(special);
        cursor = special + 1;
        if (cursor == end) {
            pendingEscape_ = true;
            return end;
        }
        cursor = TakeEscapedByte(cursor);
    }
    return end;
}

// Past the kept bytes the frame is only counted, its escapes undone as they
// would be: a marker that tells its length gives the frame's, not that of
// its escaped form.
const std::uint8_t* KissDeframer::CountToFend(const std::uint8_t* cursor, const std::uint8_t* end) {
    std::size_t undoneEscapes = 0;
    const std::uint8_t* stop = FindFendOrFesc(cursor, end);
    while (stop != end && *stop == kFesc && stop + 1 != end) {
        if (stop[1] == kFend) {
            // A FESC that ends the frame escapes nothing and stands as it is.
            ++stop;
            break;
        }
        if (stop[1] == kTfend || stop[1] == kTfesc) ++undoneEscapes;
        stop = FindFendOrFesc(stop + 2, end);
    }
    const bool closed = stop != end && *stop == kFend;
    if (uncopiedStart_ != nullptr) {
        if (closed) {
            // The kept bytes still stand in the chunk: hand them on from there.
            const std::uint8_t* start = uncopiedStart_;
            uncopiedStart_ = nullptr;
            sink_.OnFrame(KissFrame{{start, static_cast<std::size_t>(cursor - start)},
                                    static_cast<std::size_t>(stop - start) - undoneEscapes});
            ResetFrame();
            return stop + 1;
        }
        CopyUncopied(cursor);
    }
    length_ += static_cast<std::size_t>(stop - cursor) - undoneEscapes;
    if (!closed) {
        // A FESC that ends the chunk is taken with the next chunk's first byte.
        if (stop != end) pendingEscape_ = true;
        return end;
    }
    EmitFrame();
    return stop + 1;
}

void KissDeframer::AskSink(std::span<const std::uint8_t> head) {
    const std::size_t wanted = sink_.BytesToKeep(head);
    keepLimit_ = std::clamp(wanted, kDecisionLength, kMaxKeptLength);
    decided_ = true;
}

const std::uint8_t* KissDeframer::TakeEscapedByte(const std::uint8_t* cursor) {
    const std::uint8_t escaped = *cursor;
    if (escaped == kFend) {
        // A FESC that ends the frame escapes nothing and stands as it is.
        AppendByte(kFesc);
        return cursor;
    }
    if (escaped == kTfend) {
        AppendByte(kFend);
    } else if (escaped == kTfesc) {
        AppendByte(kFesc);
    } else {
        // Not an escape: both bytes stand, and the second one does not
        // start another escape.
        AppendByte(kFesc);
        AppendByte(escaped);
    }
    return cursor + 1;
}

void KissDeframer::CopyUncopied(const std::uint8_t* end) {
    const std::uint8_t* start = uncopiedStart_;
    uncopiedStart_ = nullptr;
    AppendRun(start, end);
}

void KissDeframer::AppendRun(const std::uint8_t* begin, const std::uint8_t* end) {
    const auto count = static_cast<std::size_t>(end - begin);
    const std::size_t stored = std::min(count, bytes_.size() - kept_);
    std::copy_n(begin, stored, bytes_.data() + kept_);
    kept_ += stored;
    length_ += count;
}

void KissDeframer::EmitUncopiedFrame(const std::uint8_t* end) {
    const std::uint8_t* start = uncopiedStart_;
    uncopiedStart_ = nullptr;
    // Back-to-back FENDs are fill between frames, not frames.
    if (end > start) {
        const auto length = static_cast<std::size_t>(end - start);
        sink_.OnFrame(KissFrame{{start, length}, length});
    }
    ResetFrame();
}

void KissDeframer::EmitFrame() {
    if (pendingEscape_) {
        // A FESC that ends the stream escapes nothing and stands as it is.
        pendingEscape_ = false;
        AppendByte(kFesc);
    }
    if (!decided_ && kept_ >= kDecisionLength) {
        // The stream ended just as the frame grew long enough to ask.
        AskSink({bytes_.data(), kDecisionLength});
    }
    if (length_ > 0) {
        const std::size_t kept = decided_ ? std::min(kept_, keepLimit_) : kept_;
        sink_.OnFrame(KissFrame{{bytes_.data(), kept}, length_});
    }
    ResetFrame();
}

void KissDeframer::ResetFrame() {
    kept_ = 0;
    length_ = 0;
    decided_ = false;
    keepLimit_ = kDecisionLength;
}

bool KissDeframer::Discard() {
    const bool dropped = state_ == State::InFrame && (length_ > 0 || pendingEscape_);
    pendingEscape_ = false;
    ResetFrame();
    state_ = State::BeforeFirstFend;
    return dropped;
}

void KissDeframer::Finish() {
    if (state_ == State::InFrame) {
        EmitFrame();
    }
    state_ = State::BeforeFirstFend;
}

}  // namespace pelorin
