#include "BenchArchiveFrames.h"

#include "archive/FrameValues.h"
#include "synth/CaptureSynth.h"

namespace pelorin::bench {

std::vector<ArchiveFrame> ArchiveFrames(std::size_t first, std::size_t count) {
    std::vector<ArchiveFrame> frames(count);
    synth::Random random(static_cast<std::uint32_t>(first + 1));
    const char* const stations[] = {"QK3WN", "QA0DLO", "QH2BNR"};
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = first + i;
        synth::TelemetryFrame telemetry;
        for (std::size_t byte = 8; byte < synth::TelemetryFrame::kPayloadLength; ++byte) {
            telemetry.Byte(byte, static_cast<std::uint8_t>(random.Next()));
        }
        const synth::Bytes bytes = telemetry.U32(0, static_cast<std::uint32_t>(n)).Build();
        ArchiveFrame& frame = frames[i];
        frame.bytes.assign(bytes.begin() + 1, bytes.end());
        frame.telemetry = frame.decoded = true;
        frame.values = DecodeFrameValues(frame.bytes);
        frame.receptions.push_back({kArchiveFramesStartMs + static_cast<std::int64_t>(n) * 1000, stations[n % 3],
                                    ReceptionOrigin::CaptureFile, "mission.kss"});
    }
    return frames;
}

}  // namespace pelorin::bench
