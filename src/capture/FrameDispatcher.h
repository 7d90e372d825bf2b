#pragma once

#include <span>
#include <string>

#include "capture/FrameObserver.h"
#include "capture/KissDeframer.h"
#include "capture/ReceivedFrame.h"
#include "telemetry/FrameDecoder.h"
#include "telemetry/KissFraming.h"
#include "telemetry/LoadReport.h"
#include "telemetry/TelemetryWorkspace.h"

namespace pelorin {

class NetworkFrames;

inline constexpr std::string_view kTelemetrySource = "PELOR";

// The source call sign of an AX.25 address: each of the six bytes halved
// (a half to the even neighbour), spaces trimmed at both ends.
std::string SourceCallSign(std::span<const std::uint8_t> addressBytes);
// The same, made in `characters` without an allocation; the view points there.
std::string_view SourceCallSignView(std::span<const std::uint8_t> addressBytes, char (&characters)[6]);

// The one way in for frames: every reader hands each frame it reads to
// TakeFrame, and the dispatcher alone counts it, takes time stamps, filters
// by source, dumps, logs and decodes. It takes the KISS deframer's frames
// directly.
class FrameDispatcher : public KissFrameSink {
public:
    // A frame needs the command byte, the destination address and the six
    // call-sign bytes of the source address (positions 9 to 14) for a source.
    static constexpr std::size_t kAddressedFrameLength = 14;
    // Where the source's call sign begins in a frame that starts with its
    // command byte (one byte before it where a reader has no command byte).
    static constexpr std::size_t kSourceOffset = 8;
    // Eight data bytes: milliseconds since 1970, big-endian, in UTC.
    static constexpr std::size_t kBinaryTimestampLength = 9;

    FrameDispatcher(TelemetryWorkspace& workspace, FrameDecoder& decoder, LoadReport& report);

    // The file whose report counts the frames from now on.
    void BeginFile(FileReport& file);
    // The file whose report counts the frames from now on, leaving the
    // records' source as it is: for frames held over from earlier files.
    void CountInFile(FileReport& file) { file_ = &file; }
    FileReport& File() { return *file_; }

    // The frames of the load's network exports are held there until the
    // load's files are read, so that duplicates are merged and records
    // ordered across files; without it each export is handed on when its
    // file ends.
    void HoldExportsIn(NetworkFrames* frames) { heldExports_ = frames; }
    NetworkFrames* HeldExports() const { return heldExports_; }

    // Tells `observer` of every data frame from now on; null tells no one.
    void ObserveFramesWith(FrameObserver* observer) { observer_ = observer; }

    void TakeFrame(const ReceivedFrame& frame);

    // Records go to the sink instead of the store from now on; the dump and
    // its hex lines are then not kept, so memory stays flat however many
    // records come.
    void StreamRecordsTo(FrameDecoder::RecordSink sink) { decoder_.StreamRecordsTo(std::move(sink)); }
    // For a load whose dump is never shown, as the tool's: no hex line is
    // made and no dump kept, so memory stays with the store.
    void KeepNoDump() { decoder_.KeepNoDump(); }

    std::size_t BytesToKeep(std::span<const std::uint8_t> head) override;
    void OnFrame(const KissFrame& frame) override {
        TakeFrame({frame.bytes, frame.length, std::nullopt, FrameForm::Kiss});
    }

private:
    void TakeTimestamp(const ReceivedFrame& frame);
    void TakeDataFrame(const ReceivedFrame& frame);
    bool IsTelemetry(const ReceivedFrame& frame, std::string_view callSign) const;
    void MakeHexLine(const ReceivedFrame& frame);
    void NameSource(const ReceivedFrame& frame);
    void Observe(const ReceivedFrame& frame, std::string_view callSign, bool telemetry,
                 const TelemetryRecord* record);

    TelemetryWorkspace& workspace_;
    FrameDecoder& decoder_;
    LoadReport& report_;
    FileReport* file_ = nullptr;
    NetworkFrames* heldExports_ = nullptr;
    FrameObserver* observer_ = nullptr;
    // The name of the file being read: the source of its records.
    std::string fileName_;
};

// Counts a decoder's outcome in a file's report.
void CountDecodeOutcome(DecodeOutcome outcome, FileReport& file);

}  // namespace pelorin
