#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "capture/FrameDispatcher.h"
#include "capture/KissDeframer.h"
#include "telemetry/FrameDecoder.h"
#include "telemetry/LoadReport.h"
#include "telemetry/PacketLog.h"
#include "telemetry/TelemetryWorkspace.h"

namespace pelorin {

// The frames of a TNC as they arrive: the bytes of a live KISS stream, in
// pieces of any size, go through the deframer to the one dispatcher. A data
// frame right after a stamp frame of the TNC takes that stamp, as in a file;
// any other gets the UTC time of its arrival. Each data frame is then handed,
// with its stamp, to whoever records the pass.
class LiveCapture : private KissFrameSink {
public:
    // Seconds since 1970 in UTC: the arrival time of a frame.
    using Clock = std::function<std::int64_t()>;
    // A data frame with the stamp it was decoded with, for the recording.
    using FrameRecorder = std::function<void(std::string_view stamp, std::span<const std::uint8_t> frame)>;

    LiveCapture(TelemetryWorkspace& workspace, std::string packetLogPath, Clock clock, std::string source);

    void SetFrameRecorder(FrameRecorder recorder) { recorder_ = std::move(recorder); }
    // Records go to the sink instead of the store (the tool's streamed outputs).
    void StreamRecordsTo(FrameDecoder::RecordSink sink) { decoder_.StreamRecordsTo(std::move(sink)); }

    // Tells `observer` of every data frame (the mission archive).
    void ObserveFramesWith(FrameObserver* observer) { dispatcher_.ObserveFramesWith(observer); }

    void Feed(std::span<const std::uint8_t> bytes);
    // The connection ended: a frame it cut off is passed over and counted,
    // never decoded from what came of it.
    void ConnectionLost();

    const LoadReport& Report() const { return report_; }
    const FileReport& Totals() const { return report_.Files().front(); }

private:
    std::size_t BytesToKeep(std::span<const std::uint8_t> head) override;
    void OnFrame(const KissFrame& frame) override;

    TelemetryWorkspace& workspace_;
    Clock clock_;
    LoadReport report_;
    PacketLog packetLog_;
    FrameDecoder decoder_;
    FrameDispatcher dispatcher_;
    KissDeframer deframer_;
    FrameRecorder recorder_;
    // The last frame was a stamp frame of the TNC.
    bool tncStampPending_ = false;
};

}  // namespace pelorin
