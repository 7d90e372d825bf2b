/*
 * Writes synthetic KISS capture files into one temporary folder shared by the benchmarks and
 * returns their paths. Fixed seeds give the same content on every call, and each write replaces
 * any file of that name.
 */
#include "BenchCaptures.h"

#include <fstream>

#include "synth/CaptureSynth.h"

namespace pelorin::bench {
namespace {

using synth::Bytes;

std::string WriteCapture(const std::string& name, const Bytes& bytes) {
    // The folder is created on each call, so callers need not prepare it.
    const std::filesystem::path path = BenchFolder() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

}  // namespace

std::filesystem::path BenchFolder() {
    const auto folder = std::filesystem::temp_directory_path() / "pelorin-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

std::string WriteTelemetryCapture(const std::string& name, int records, bool foreignFrameAfterEach) {
    // Seed 7 makes every call produce the same payloads for the same record count.
    synth::Random random(7);
    Bytes capture;
    for (int i = 0; i < records; ++i) {
        synth::TelemetryFrame frame;
        for (std::size_t b = 0; b < synth::TelemetryFrame::kPayloadLength; ++b) {
            frame.Byte(b, static_cast<std::uint8_t>(random.Next()));
        }
        // Every telemetry frame follows a time stamp frame carrying the same fixed time.
        synth::AppendKiss(capture, synth::TimestampFrame("2026-04-21 10:30:00"));
        synth::AppendKiss(capture, frame.Build());
        if (foreignFrameAfterEach) {
            synth::AppendKiss(capture, synth::DataFrame("APRS", "QL1ABC", Bytes(60, 'x')));
        }
    }
    return WriteCapture(name, capture);
}

std::string WriteForeignCapture(const std::string& name, std::size_t bytes) {
    synth::Random random(11);
    Bytes capture;
    capture.reserve(bytes + 1024);
    // Stops once the size reaches `bytes`, so the capture ends up to one frame over; the extra
    // 1024 reserved covers that.
    while (capture.size() < bytes) {
        Bytes payload(static_cast<std::size_t>(random.Between(100, 300)));
        for (auto& byte : payload) byte = static_cast<std::uint8_t>(random.Next());
        synth::AppendKiss(capture, synth::DataFrame("APRS", "QL1ABC", payload));
    }
    return WriteCapture(name, capture);
}

}  // namespace pelorin::bench
