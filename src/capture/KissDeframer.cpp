#include "capture/KissDeframer.h"

#include <algorithm>
#include <cstring>

#include "capture/KissScan.h"
#include "telemetry/KissFraming.h"

namespace pelorin {
namespace {

const std::uint8_t* Find(const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t byte) {
    return static_cast<const std::uint8_t*>(std::memchr(begin, byte, static_cast<std::size_t>(end - begin)));
}

// The escapes (FESC TFEND, FESC TFESC) of bytes that hold no FEND, each of
// which is undone into one byte, and whether their last byte is a FESC
// that waits for the next one.
struct EscapeCount {
    std::size_t undone = 0;
    bool open = false;
};

bool IsEscapedByte(std::uint8_t byte) { return byte == kKissTfend || byte == kKissTfesc; }

EscapeCount CountEscapes(const std::uint8_t* cursor, const std::uint8_t* end) {
    EscapeCount count;
    // The byte at the cursor follows a FESC: it is escaped and starts nothing.
    bool consumed = false;
#if defined(__SSE2__)
    // Sixteen bytes a step: a FESC stands about every 128 bytes of a frame,
    // and two in a row (where one escapes the other) almost never.
    const __m128i fesc = _mm_set1_epi8(static_cast<char>(kKissFesc));
    const __m128i tfend = _mm_set1_epi8(static_cast<char>(kKissTfend));
    const __m128i tfesc = _mm_set1_epi8(static_cast<char>(kKissTfesc));
    for (; end - cursor > 16; cursor += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor));
        const auto fescs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, fesc)));
        if (fescs == 0) {
            consumed = false;
            continue;
        }
        if ((fescs & ((fescs << 1) | (consumed ? 1u : 0u))) == 0) {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor + 1));
            const auto seconds = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(next, tfend), _mm_cmpeq_epi8(next, tfesc))));
            count.undone += static_cast<std::size_t>(__builtin_popcount(fescs & seconds));
            consumed = (fescs & 0x8000u) != 0;
            continue;
        }
        for (std::size_t i = 0; i < 16; ++i) {
            if (consumed) {
                consumed = false;
            } else if (cursor[i] == kKissFesc) {
                if (IsEscapedByte(cursor[i + 1])) ++count.undone;
                consumed = true;
            }
        }
    }
#endif
    for (; cursor < end; ++cursor) {
        if (consumed) {
            consumed = false;
        } else if (*cursor == kKissFesc) {
            if (cursor + 1 == end) {
                count.open = true;
            } else if (IsEscapedByte(cursor[1])) {
                ++count.undone;
            }
            consumed = true;
        }
    }
    return count;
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
    const std::uint8_t* fend = Find(cursor, end, kKissFend);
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
        if (*special == kKissFend) {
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
    const std::uint8_t* fend = Find(cursor, end, kKissFend);
    const std::uint8_t* stop = fend != nullptr ? fend : end;
    const EscapeCount escapes = CountEscapes(cursor, stop);
    // A FESC before the FEND escapes nothing and stands as it is; one that
    // ends the chunk is taken with the next chunk's first byte.
    if (fend == nullptr && escapes.open) {
        pendingEscape_ = true;
        --stop;
    }
    if (uncopiedStart_ != nullptr) {
        if (fend != nullptr) {
            // The kept bytes still stand in the chunk: hand them on from there.
            const std::uint8_t* start = uncopiedStart_;
            uncopiedStart_ = nullptr;
            sink_.OnFrame(KissFrame{{start, static_cast<std::size_t>(cursor - start)},
                                    static_cast<std::size_t>(fend - start) - escapes.undone});
            ResetFrame();
            return fend + 1;
        }
        CopyUncopied(cursor);
    }
    length_ += static_cast<std::size_t>(stop - cursor) - escapes.undone;
    if (fend == nullptr) return end;
    EmitFrame();
    return fend + 1;
}

void KissDeframer::AskSink(std::span<const std::uint8_t> head) {
    const std::size_t wanted = sink_.BytesToKeep(head);
    keepLimit_ = std::clamp(wanted, kDecisionLength, kMaxKeptLength);
    decided_ = true;
}

const std::uint8_t* KissDeframer::TakeEscapedByte(const std::uint8_t* cursor) {
    const std::uint8_t escaped = *cursor;
    if (escaped == kKissFend) {
        // A FESC that ends the frame escapes nothing and stands as it is.
        AppendByte(kKissFesc);
        return cursor;
    }
    if (escaped == kKissTfend) {
        AppendByte(kKissFend);
    } else if (escaped == kKissTfesc) {
        AppendByte(kKissFesc);
    } else {
        // Not an escape: both bytes stand, and the second one does not
        // start another escape.
        AppendByte(kKissFesc);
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
        AppendByte(kKissFesc);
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
