#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "telemetry/PacketLog.h"

namespace pelorin {

// One frame cut from a KISS stream, its escapes undone.
struct KissFrame {
    // The frame's bytes: all of them, or the first kHeadLength when the
    // sink did not ask to keep a longer frame, or the first kMaxKeptLength
    // of a kept frame longer than that.
    std::span<const std::uint8_t> bytes;
    // The number of bytes of the whole frame.
    std::size_t length = 0;
};

class KissFrameSink {
public:
    virtual ~KissFrameSink() = default;
    // Asked once a frame grows past kHeadLength bytes, with its first bytes:
    // true keeps the rest too, up to kMaxKeptLength bytes, false only counts
    // it. This keeps memory flat on long runs of foreign data and on a
    // single enormous frame.
    virtual bool KeepWholeFrame(std::span<const std::uint8_t> head) = 0;
    virtual void OnFrame(const KissFrame& frame) = 0;
};

// Cuts a byte stream, fed in chunks of any size, into KISS frames. Every
// FEND closes the frame in progress and opens the next one; bytes before
// the first FEND are skipped and counted; the end of the stream closes a
// frame it cut off. An empty frame (FEND FEND) is fill and not handed on.
// Escapes are undone in one pass: FESC TFEND gives 0xC0, FESC TFESC gives
// 0xDB, FESC before any other byte leaves both bytes as they are.
class KissDeframer {
public:
    static constexpr std::uint8_t kFend = 0xC0;
    static constexpr std::uint8_t kFesc = 0xDB;
    static constexpr std::uint8_t kTfend = 0xDC;
    static constexpr std::uint8_t kTfesc = 0xDD;
    static constexpr std::size_t kHeadLength = 512;
    // No more of a frame is ever used: the packet log cuts a longer one.
    static constexpr std::size_t kMaxKeptLength = PacketLog::kMaxEntryFrameLength;

    explicit KissDeframer(KissFrameSink& sink);

    void Feed(std::span<const std::uint8_t> chunk);
    // The end of the stream: a frame it cut off is handed on as it stands.
    void Finish();

    // Bytes that stood before the first FEND.
    std::uint64_t SkippedBytes() const { return skippedBytes_; }

private:
    enum class State { BeforeFirstFend, InFrame };

    const std::uint8_t* FeedBeforeFirstFend(const std::uint8_t* cursor, const std::uint8_t* end);
    const std::uint8_t* FeedInFrame(const std::uint8_t* cursor, const std::uint8_t* end);
    void AppendUnescaped(const std::uint8_t* cursor, const std::uint8_t* end);
    void AppendRun(const std::uint8_t* begin, const std::uint8_t* end);
    void AppendByte(std::uint8_t byte) { AppendRun(&byte, &byte + 1); }
    void EmitFrame();

    KissFrameSink& sink_;
    State state_ = State::BeforeFirstFend;
    bool pendingEscape_ = false;
    bool keepWhole_ = false;
    bool keepDecided_ = false;
    std::vector<std::uint8_t> bytes_;
    std::size_t length_ = 0;
    std::uint64_t skippedBytes_ = 0;
};

}  // namespace pelorin
