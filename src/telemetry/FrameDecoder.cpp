#include "telemetry/FrameDecoder.h"

#include <algorithm>

#include "telemetry/ChannelValues.h"
#include "telemetry/FrameDump.h"

namespace pelorin {

FrameDecoder::FrameDecoder(TelemetryWorkspace& workspace, PacketLog& packetLog, LoadReport& report)
    : workspace_(workspace), packetLog_(packetLog), report_(report) {}

DecodeOutcome FrameDecoder::DecodeTelemetryFrame(std::span<const std::uint8_t> frame, std::size_t frameLength) {
    SharedState& shared = workspace_.Shared;
    // Every telemetry frame reaches the dump and the raw archive, also one
    // that gives no record: the log is the user's record of what came in.
    // A stream keeps no dump: it would grow with every record of a year.
    const bool dumpLineAdded =
        KeepsDump() && AppendToDump(shared, shared.FrameHexLine, !packetLog_.Path().empty() && packetLog_.Failure().Ok());
    LogFrame(frame, frameLength);
    if (frame.size() < kShortestDecodedFrameLength) {
        return DecodeOutcome::TooShort;
    }
    if (recordSink_ ? streamedRecords_ >= recordSink_.limit : workspace_.Store.IsFull()) {
        return DecodeOutcome::StoreFull;
    }
    TelemetryRecord& record = recordSink_ ? streamed_ : *workspace_.Store.Append();
    record.Timestamp = shared.FrameTimestamp;
    record.Values = DecodeChannelValues(workspace_.Buffer);
    record.Source = shared.FrameSource;
    record.Stations = shared.FrameStations;
    // The text after the channels, as far as this frame holds it: the
    // buffer's higher positions are an older frame's.
    shared.FrameText.clear();
    const std::size_t textEnd = std::min(frame.size(), kTelemetryFrameLength);
    for (std::size_t position = kLastChannelPosition + 1; position <= textEnd; ++position) {
        shared.FrameText += static_cast<char>(workspace_.Buffer.At(position));
    }
    if (recordSink_) {
        ++streamedRecords_;
        recordSink_.take(record);
    }
    if (dumpLineAdded) MarkLastDumpLineRecord(shared, workspace_.Store.RecordCount());
    return DecodeOutcome::Decoded;
}

void FrameDecoder::LogFrame(std::span<const std::uint8_t> frame, std::size_t frameLength) {
    const std::int64_t cutBefore = packetLog_.CutEntries();
    // A log that cannot be written must not cost the user the record.
    if (!packetLog_.Append(frame, frameLength)) {
        report_.NotePacketLogFailure(packetLog_.Failure());
    } else if (packetLog_.CutEntries() > cutBefore) {
        report_.NotePacketLogEntryCut();
    }
}

}  // namespace pelorin
