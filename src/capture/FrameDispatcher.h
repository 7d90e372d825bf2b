#pragma once

#include <span>
#include <string>

#include "capture/KissDeframer.h"
#include "telemetry/FrameDecoder.h"
#include "telemetry/LoadReport.h"
#include "telemetry/TelemetryWorkspace.h"

namespace pelorin {

inline constexpr std::string_view kTelemetrySource = "PELOR";

// The source call sign of an AX.25 address: each of the six bytes halved
// (a half to the even neighbour), spaces trimmed at both ends.
std::string SourceCallSign(std::span<const std::uint8_t> addressBytes);
// The same, made in `characters` without an allocation; the view points there.
std::string_view SourceCallSignView(std::span<const std::uint8_t> addressBytes, char (&characters)[6]);

// Takes the frames of a capture: time stamps into FrameTimestamp, frames of
// the satellite to the decoder, everything counted in the file's report.
class FrameDispatcher : public KissFrameSink {
public:
    // A frame needs the command byte and both addresses for a source.
    static constexpr std::size_t kAddressedFrameLength = 15;
    static constexpr std::uint8_t kTimestampCommand = 9;
    // Eight data bytes: milliseconds since 1970, big-endian, in UTC.
    static constexpr std::size_t kBinaryTimestampLength = 9;

    FrameDispatcher(TelemetryWorkspace& workspace, FrameDecoder& decoder, LoadReport& report);

    void BeginFile(FileReport& file) { file_ = &file; }

    std::size_t BytesToKeep(std::span<const std::uint8_t> head) override;
    void OnFrame(const KissFrame& frame) override;

private:
    void TakeTimestamp(const KissFrame& frame);
    void TakeDataFrame(const KissFrame& frame);

    TelemetryWorkspace& workspace_;
    FrameDecoder& decoder_;
    LoadReport& report_;
    FileReport* file_ = nullptr;
};

// Counts a decoder's outcome in a file's report.
void CountDecodeOutcome(DecodeOutcome outcome, FileReport& file);

}  // namespace pelorin
