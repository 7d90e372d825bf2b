#include "telemetry/FrameDecoder.h"

#include "telemetry/ChannelValues.h"

namespace pelorin {

FrameDecoder::FrameDecoder(TelemetryWorkspace& workspace, PacketLog& packetLog, LoadReport& report)
    : workspace_(workspace), packetLog_(packetLog), report_(report) {}

DecodeOutcome FrameDecoder::DecodeTelemetryFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() < kTelemetryFrameLength) {
        return DecodeOutcome::TooShort;
    }
    if (workspace_.Store.IsFull()) {
        return DecodeOutcome::StoreFull;
    }
    SharedState& shared = workspace_.Shared;
    shared.DumpText += shared.FrameHexLine;
    shared.DumpText += "\r\n";
    // A log that cannot be written must not cost the user the record.
    if (!packetLog_.Append(frame)) {
        report_.NotePacketLogFailure(packetLog_.Path(), packetLog_.Error());
    }
    TelemetryRecord& record = *workspace_.Store.Append();
    record.Timestamp = shared.FrameTimestamp;
    record.Values = DecodeChannelValues(workspace_.Buffer);
    shared.FrameText.clear();
    for (std::size_t position = 101; position <= 111; ++position) {
        shared.FrameText += static_cast<char>(workspace_.Buffer.At(position));
    }
    return DecodeOutcome::Decoded;
}

}  // namespace pelorin
