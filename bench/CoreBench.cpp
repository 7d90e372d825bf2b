// Loading and deframing speed of the core on captures of real size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "capture/CaptureLoad.h"
#include "synth/CaptureSynth.h"

namespace {

using namespace pelorin;
using synth::Bytes;

std::filesystem::path BenchFolder() {
    const auto folder = std::filesystem::temp_directory_path() / "pelorin-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// 10000 telemetry frames with time stamps, each followed by a frame of
// another station.
const std::string& MixedCapture() {
    static const std::string path = [] {
        synth::Random random(7);
        Bytes capture;
        for (int i = 0; i < 10000; ++i) {
            synth::TelemetryFrame frame;
            for (std::size_t b = 0; b < synth::TelemetryFrame::kPayloadLength; ++b) {
                frame.Byte(b, static_cast<std::uint8_t>(random.Next()));
            }
            for (const Bytes& part : {synth::TimestampFrame("2026-04-21 10:30:00"), frame.Build(),
                                      synth::DataFrame("APRS", "DL1ABC", Bytes(60, 'x'))}) {
                const Bytes encoded = synth::KissEncode(part);
                capture.insert(capture.end(), encoded.begin(), encoded.end());
            }
        }
        const auto file = BenchFolder() / "mixed.kss";
        WriteFile(file, capture);
        return file.string();
    }();
    return path;
}

// About 100 MB of other stations' frames of 100 to 300 bytes.
const std::string& ForeignCapture() {
    static const std::string path = [] {
        synth::Random random(11);
        Bytes capture;
        capture.reserve(101 << 20);
        while (capture.size() < (100u << 20)) {
            Bytes payload(static_cast<std::size_t>(random.Between(100, 300)));
            for (auto& byte : payload) byte = static_cast<std::uint8_t>(random.Next());
            const Bytes encoded = synth::KissEncode(synth::DataFrame("APRS", "DL1ABC", payload));
            capture.insert(capture.end(), encoded.begin(), encoded.end());
        }
        const auto file = BenchFolder() / "foreign.kss";
        WriteFile(file, capture);
        return file.string();
    }();
    return path;
}

void LoadMixed(benchmark::State& state, bool withLog) {
    const std::string capture = MixedCapture();
    const auto log = BenchFolder() / "packet.txt";
    auto workspace = std::make_unique<TelemetryWorkspace>();
    for (auto _ : state) {
        std::filesystem::remove(log);
        workspace->Store.Reset();
        workspace->Shared.DumpText.clear();
        CaptureLoad load(*workspace, withLog ? log.string() : "");
        load.ReadFile(capture, CaptureKind::Kiss);
        if (workspace->Store.RecordCount() != 10000) state.SkipWithError("wrong record count");
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}

void BM_Load20000Frames(benchmark::State& state) { LoadMixed(state, false); }
void BM_Load20000FramesWithPacketLog(benchmark::State& state) { LoadMixed(state, true); }

void BM_Deframe100MB(benchmark::State& state) {
    const std::string capture = ForeignCapture();
    auto workspace = std::make_unique<TelemetryWorkspace>();
    for (auto _ : state) {
        CaptureLoad load(*workspace, "");
        load.ReadFile(capture, CaptureKind::Kiss);
        benchmark::DoNotOptimize(load.Report().Files().front().frames);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(capture)));
}

BENCHMARK(BM_Load20000Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load20000FramesWithPacketLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deframe100MB)->Unit(benchmark::kMillisecond);

}  // namespace
