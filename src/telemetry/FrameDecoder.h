#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>

#include "telemetry/ChannelValues.h"
#include "telemetry/LoadReport.h"
#include "telemetry/PacketLog.h"
#include "telemetry/TelemetryWorkspace.h"

namespace pelorin {

enum class DecodeOutcome {
    Decoded,
    // Too short to hold every channel's bytes: nothing is taken from it.
    TooShort,
    // The store holds its 10000 records already, or a stream with a limit
    // has taken its records; nothing is overwritten.
    StoreFull,
};

// Turns the telemetry frame in the workspace's buffer into a record. Every
// telemetry frame, also one too short to decode or one that comes when the
// store is full, is logged and goes to the dump (AppendToDump), where one is
// kept.
class FrameDecoder {
public:
    // Command byte, two addresses, control, protocol and 94 payload bytes.
    static constexpr std::size_t kTelemetryFrameLength = 111;
    // Shorter frames lack bytes of a channel (see kLastChannelPosition); a
    // frame of this length or longer gives a record.
    static constexpr std::size_t kShortestDecodedFrameLength = kLastChannelPosition;

    // Takes each decoded record where records are written as they come.
    // With a limit it takes only the first that many, and the telemetry
    // frames after them are passed over as when the store is full: a
    // stream then gives the very records, and the report the very counts,
    // of a load into the store, without holding the records.
    struct RecordSink {
        static constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

        RecordSink() = default;
        template <typename Take>
            requires std::invocable<Take&, const TelemetryRecord&>
        RecordSink(Take takeRecord, std::int64_t recordLimit = kNoLimit)
            : take(std::move(takeRecord)), limit(recordLimit) {}
        explicit operator bool() const { return static_cast<bool>(take); }

        std::function<void(const TelemetryRecord& record)> take;
        std::int64_t limit = kNoLimit;
    };

    FrameDecoder(TelemetryWorkspace& workspace, PacketLog& packetLog, LoadReport& report);

    // From now on records go to the sink, not to the store: a stream of
    // records knows no store limit.
    void StreamRecordsTo(RecordSink sink) {
        recordSink_ = std::move(sink);
        streamedRecords_ = 0;
    }
    // True while records go to a sink: the dump, which shows the store's
    // frames, is then not kept.
    bool Streams() const { return static_cast<bool>(recordSink_); }
    // For a load that never shows the dump, as the tool's: no hex line is
    // made and no dump kept.
    void KeepNoDump() { keepsDump_ = false; }
    bool KeepsDump() const { return keepsDump_ && !Streams(); }

    // `frame` is the frame with its command byte, whose first bytes the
    // buffer holds already; the reader has set FrameHexLine. `frameLength`
    // is the length of the whole frame when the reader kept only its start.
    DecodeOutcome DecodeTelemetryFrame(std::span<const std::uint8_t> frame, std::size_t frameLength);
    DecodeOutcome DecodeTelemetryFrame(std::span<const std::uint8_t> frame) {
        return DecodeTelemetryFrame(frame, frame.size());
    }

    // The record the last Decoded outcome made, in the store or streamed.
    const TelemetryRecord& LastRecord() const {
        return recordSink_ ? streamed_ : workspace_.Store.At(workspace_.Store.RecordCount());
    }

private:
    void LogFrame(std::span<const std::uint8_t> frame, std::size_t frameLength);

    TelemetryWorkspace& workspace_;
    PacketLog& packetLog_;
    LoadReport& report_;
    RecordSink recordSink_;
    bool keepsDump_ = true;
    TelemetryRecord streamed_;
    std::int64_t streamedRecords_ = 0;
};

}  // namespace pelorin
