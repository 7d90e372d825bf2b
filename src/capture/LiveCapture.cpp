/*
 * Connects a live KISS byte stream to the decoding chain. Bytes from Feed go to the deframer,
 * which calls OnFrame back for each whole frame. OnFrame picks the frame's stamp, hands the frame
 * to the dispatcher, and then passes data frames to the recorder if one is set.
 */
#include "capture/LiveCapture.h"

#include "telemetry/TextHelpers.h"

namespace pelorin {

// decoder_ and dispatcher_ take report_ and packetLog_, which are declared earlier in the class
// and so are built before them; reordering the members would hand them unbuilt objects.
LiveCapture::LiveCapture(TelemetryWorkspace& workspace, std::string packetLogPath, Clock clock, std::string source)
    : workspace_(workspace),
      clock_(std::move(clock)),
      packetLog_(std::move(packetLogPath)),
      decoder_(workspace, packetLog_, report_),
      dispatcher_(workspace, decoder_, report_),
      deframer_(*this) {
    dispatcher_.BeginFile(report_.BeginFile(std::move(source)));
}

void LiveCapture::Feed(std::span<const std::uint8_t> bytes) { deframer_.Feed(bytes); }

void LiveCapture::ConnectionLost() {
    // Clearing the pending stamp makes the first data frame after a reconnect take its own arrival
    // time, not a stamp from before the cut.
    if (deframer_.Discard()) {
        ++dispatcher_.File().cutFrames;
    }
    tncStampPending_ = false;
}

std::size_t LiveCapture::BytesToKeep(std::span<const std::uint8_t>) {
    // The recording keeps every frame whole, whatever its source.
    return KissDeframer::kMaxKeptLength;
}

void LiveCapture::OnFrame(const KissFrame& frame) {
    if (frame.bytes[0] == kKissTimestampCommand) {
        dispatcher_.TakeFrame({frame.bytes, frame.length, std::nullopt, FrameForm::Kiss});
        tncStampPending_ = true;
        return;
    }
    std::optional<std::string> arrival;
    // Right after a TNC stamp frame no stamp is passed, so the dispatcher keeps the one that frame
    // set.
    if (!tncStampPending_) {
        arrival = FormatUtcDateTime(clock_());
    }
    tncStampPending_ = false;
    dispatcher_.TakeFrame({frame.bytes, frame.length,
                           arrival ? std::optional<std::string_view>(*arrival) : std::nullopt, FrameForm::Kiss});
    if (recorder_) {
        // The recorder gets the workspace's stamp as it stands after dispatch, so it is the stamp
        // the frame was decoded with.
        recorder_(workspace_.Shared.FrameTimestamp, frame.bytes);
    }
}

}  // namespace pelorin
