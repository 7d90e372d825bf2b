// Loading, deframing and export speed of the core on captures of real size.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "BenchCaptures.h"
#include "capture/CaptureLoad.h"
#include "capture/CaptureReaders.h"
#include "output/CsvWriter.h"
#include "synth/CaptureSynth.h"
#include "telemetry/ChannelValues.h"

namespace {

using namespace pelorin;

// 10000 telemetry frames with time stamps, each followed by a frame of
// another station.
const std::string& MixedCapture() {
    static const std::string path = bench::WriteTelemetryCapture("mixed.kss", 10000, true);
    return path;
}

// About 100 MB of other stations' frames.
const std::string& ForeignCapture() {
    static const std::string path = bench::WriteForeignCapture("foreign.kss", std::size_t{100} << 20);
    return path;
}

void LoadMixed(benchmark::State& state, bool withLog) {
    const std::string capture = MixedCapture();
    const auto log = bench::BenchFolder() / "packet.txt";
    auto workspace = std::make_unique<TelemetryWorkspace>();
    for (auto _ : state) {
        std::filesystem::remove(log);
        workspace->Store.Reset();
        workspace->Shared.DumpText.clear();
        CaptureLoad load(*workspace, withLog ? log.string() : "");
        load.ReadFile(capture, &KissCaptureReader());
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
        load.ReadFile(capture, &KissCaptureReader());
        benchmark::DoNotOptimize(load.Report().Files().front().frames);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(capture)));
}

// A full store of records decoded from frames with pseudo-random payloads,
// so the values are the calibrated values a capture gives.
const RecordStore& FullStore() {
    static const auto store = [] {
        auto made = std::make_unique<RecordStore>();
        synth::Random random(7);
        FrameBuffer buffer;
        while (TelemetryRecord* record = made->Append()) {
            synth::TelemetryFrame frame;
            for (std::size_t b = 0; b < synth::TelemetryFrame::kPayloadLength; ++b) {
                frame.Byte(b, static_cast<std::uint8_t>(random.Next()));
            }
            buffer.Store(frame.Build());
            record->Values = DecodeChannelValues(buffer);
        }
        return made;
    }();
    return *store;
}

void BM_CsvText10000Records(benchmark::State& state) {
    const RecordStore& store = FullStore();
    for (auto _ : state) {
        const std::string csv = CsvText(store, '.');
        benchmark::DoNotOptimize(csv.data());
    }
    state.SetItemsProcessed(state.iterations() * store.RecordCount());
}

BENCHMARK(BM_Load20000Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load20000FramesWithPacketLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deframe100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvText10000Records)->Unit(benchmark::kMillisecond);

}  // namespace
