#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "telemetry/PacketLog.h"

namespace pelorin {

// One frame cut from a KISS stream, its escapes undone.
struct KissFrame {
    // The frame's first bytes, as many as the sink asked to keep (all of a
    // frame that ends before the sink was asked).
    std::span<const std::uint8_t> bytes;
    // The number of bytes of the whole frame, its escapes undone.
    std::size_t length = 0;
};

class KissFrameSink {
public:
    virtual ~KissFrameSink() = default;
    // Asked once a frame holds kDecisionLength bytes, with those bytes: how
    // many of the frame's bytes to keep, from kDecisionLength to
    // kMaxKeptLength. The rest is only counted. This keeps memory flat on a
    // single enormous frame and the reading fast on other stations' traffic.
    virtual std::size_t BytesToKeep(std::span<const std::uint8_t> head) = 0;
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
    // The command byte and both addresses: enough to tell a frame's source.
    static constexpr std::size_t kDecisionLength = 15;
    static constexpr std::size_t kHeadLength = 512;
    // No more of a frame is ever used: the packet log cuts a longer one.
    static constexpr std::size_t kMaxKeptLength = PacketLog::kMaxEntryFrameLength;

    explicit KissDeframer(KissFrameSink& sink);

    void Feed(std::span<const std::uint8_t> chunk);
    // The end of the stream: a frame it cut off is handed on as it stands.
    void Finish();
    // The stream broke off: a frame in progress is dropped, never handed on,
    // and the next bytes are read as a new stream. True when a frame was
    // dropped.
    bool Discard();

    // Bytes that stood before the first FEND.
    std::uint64_t SkippedBytes() const { return skippedBytes_; }

private:
    enum class State { BeforeFirstFend, InFrame };

    const std::uint8_t* FeedBeforeFirstFend(const std::uint8_t* cursor, const std::uint8_t* end);
    const std::uint8_t* FeedInFrame(const std::uint8_t* cursor, const std::uint8_t* end);
    const std::uint8_t* CountToFend(const std::uint8_t* cursor, const std::uint8_t* end);
    // Takes the byte after a FESC; returns where reading goes on.
    const std::uint8_t* TakeEscapedByte(const std::uint8_t* cursor);
    void AskSink(std::span<const std::uint8_t> head);
    void CopyUncopied(const std::uint8_t* end);
    void AppendRun(const std::uint8_t* begin, const std::uint8_t* end);
    void AppendByte(std::uint8_t byte) { AppendRun(&byte, &byte + 1); }
    void EmitFrame();
    void EmitUncopiedFrame(const std::uint8_t* end);
    void ResetFrame();

    KissFrameSink& sink_;
    State state_ = State::BeforeFirstFend;
    bool pendingEscape_ = false;
    bool decided_ = false;
    std::size_t keepLimit_ = kDecisionLength;
    // The start of a frame that lies whole in the current chunk and has
    // needed no copy yet; nullptr once its bytes are in bytes_.
    const std::uint8_t* uncopiedStart_ = nullptr;
    // The frame being cut: its first kept_ bytes, of length_ in all.
    std::vector<std::uint8_t> bytes_;
    std::size_t kept_ = 0;
    std::size_t length_ = 0;
    std::uint64_t skippedBytes_ = 0;
};

}  // namespace pelorin
