// Loading, deframing and export speed of the core on captures of real size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "BenchCaptures.h"
#include "capture/CaptureLoad.h"
#include "capture/CaptureReaders.h"
#include "output/ChartDataCsv.h"
#include "output/CsvWriter.h"
#include "output/JsonlWriter.h"
#include "output/LimitsFile.h"
#include "output/TableCsvWriter.h"
#include "synth/CaptureSynth.h"
#include "telemetry/ChannelValues.h"
#include "telemetry/ChartSeries.h"
#include "telemetry/LimitExcursions.h"
#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace {

using namespace pelorin;
using synth::Bytes;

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
        pelorin::ClearDump(workspace->Shared);
        CaptureLoad load(*workspace, withLog ? log.string() : "");
        load.ReadFile(capture, &KissCaptureReader());
        if (workspace->Store.RecordCount() != 10000) state.SkipWithError("wrong record count");
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}

void BM_Load20000Frames(benchmark::State& state) { LoadMixed(state, false); }

// The same load with every record checked against the shipped limits and
// its excursions followed, as the window and --check-limits do.
void BM_Load20000FramesCheckingLimits(benchmark::State& state) {
    const std::string capture = MixedCapture();
    const std::optional<LimitSet> limits = ReadLimitsFile(PELORIN_SOURCE_DIR "/data/limits.json", nullptr);
    if (!limits) state.SkipWithError("no limits");
    auto workspace = std::make_unique<TelemetryWorkspace>();
    for (auto _ : state) {
        workspace->Store.Reset();
        pelorin::ClearDump(workspace->Shared);
        CaptureLoad load(*workspace, "");
        load.ReadFile(capture, &KissCaptureReader());
        LimitExcursions excursions(*limits);
        for (std::int32_t position = 1; position <= workspace->Store.RecordCount(); ++position) {
            excursions.Take(position, workspace->Store.At(position));
        }
        benchmark::DoNotOptimize(excursions.Excursions().size());
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
void BM_Load20000FramesWithPacketLog(benchmark::State& state) { LoadMixed(state, true); }

// The check alone: the excursions of the 10000 records that load gives.
void BM_CheckLimits10000Records(benchmark::State& state) {
    const std::optional<LimitSet> limits = ReadLimitsFile(PELORIN_SOURCE_DIR "/data/limits.json", nullptr);
    if (!limits) state.SkipWithError("no limits");
    auto workspace = std::make_unique<TelemetryWorkspace>();
    CaptureLoad load(*workspace, "");
    load.ReadFile(MixedCapture(), &KissCaptureReader());
    for (auto _ : state) {
        LimitExcursions excursions(*limits);
        for (std::int32_t position = 1; position <= workspace->Store.RecordCount(); ++position) {
            excursions.Take(position, workspace->Store.At(position));
        }
        benchmark::DoNotOptimize(excursions.Excursions().size());
    }
    state.SetItemsProcessed(state.iterations() * workspace->Store.RecordCount());
}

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

void BM_TableCsvText10000Records(benchmark::State& state) {
    const RecordStore& store = FullStore();
    for (auto _ : state) {
        const std::string csv = TableCsvText(store);
        benchmark::DoNotOptimize(csv.data());
    }
    state.SetItemsProcessed(state.iterations() * store.RecordCount());
}

// The full store as ten passes of 1000 records, 4 s apart and 95 minutes
// between passes, with one record of each pass stored without a stamp.
const RecordStore& PassesStore() {
    static const auto store = [] {
        auto made = std::make_unique<RecordStore>();
        constexpr std::int64_t kStart = 1776765600;
        for (std::int32_t position = 1; position <= FullStore().RecordCount(); ++position) {
            TelemetryRecord* record = made->Append();
            *record = FullStore().At(position);
            const std::int64_t pass = (position - 1) / 1000;
            const std::int64_t seconds = kStart + pass * 95 * 60 + (position - 1) % 1000 * 4;
            record->Timestamp = position % 1000 == 500 ? "" : StampOfMicroseconds(seconds * 1000000);
        }
        return made;
    }();
    return *store;
}

// Eight channels of three units, as a chart of a pass's power shows them.
const std::vector<std::size_t> kEightChannels{6, 7, 8, 9, 11, 12, 23, 24};

void BM_BuildChartSeries10000x8Time(benchmark::State& state) {
    const RecordStore& store = PassesStore();
    for (auto _ : state) {
        const ChartSeries series = BuildChartSeries(store, kEightChannels, ChartAxisMode::Time);
        if (series.breaks != 9 || series.recordsWithoutTime != 10) state.SkipWithError("wrong breaks");
        benchmark::DoNotOptimize(series.keys.data());
    }
    state.SetItemsProcessed(state.iterations() * store.RecordCount());
}

void BM_ChartDataCsv10000x8(benchmark::State& state) {
    const RecordStore& store = PassesStore();
    const ChartSeries series = BuildChartSeries(store, kEightChannels, ChartAxisMode::Time);
    for (auto _ : state) {
        const std::string csv = ChartDataCsvText(store, series, series.keys.front(), series.keys.back());
        benchmark::DoNotOptimize(csv.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(series.keys.size()));
}

// A SatNOGS DB export of a million telemetry frames with pseudo-random
// payloads in the four-field form, a second in the same time order, from
// three stations; every tenth frame uploaded by a second station as well.
const std::string& MillionFrameExport() {
    static const std::string path = [] {
        const auto file = bench::BenchFolder() / "satnogs-1M-v2.csv";
        if (std::filesystem::exists(file)) return file.string();
        synth::Random random(5);
        std::string text;
        text.reserve(std::size_t{280} << 20);
        const char* const stations[] = {"Station_22-KO04hr", "Station_7-JN58td", "Station_1515-FN31pr"};
        for (int line = 0; line < 1000000; ++line) {
            synth::TelemetryFrame frame;
            for (std::size_t b = 0; b < synth::TelemetryFrame::kPayloadLength; ++b) {
                frame.Byte(b, static_cast<std::uint8_t>(random.Next()));
            }
            // The generator's bytes repeat after some 30000 frames; the OBC
            // time makes every frame its own, as on the satellite.
            frame.U32(0, static_cast<std::uint32_t>(1704067200 + line));
            const Bytes bytes = frame.Build();
            std::string hex;
            for (std::size_t i = 1; i < bytes.size(); ++i) hex += HexByte(bytes[i]);
            const std::string stamp = FormatUtcDateTime(1704067200 + line);
            text += stamp + "|" + hex + "||" + stations[line % 3] + "\n";
            if (line % 10 == 0) text += stamp + "|" + hex + "||" + stations[(line + 1) % 3] + "\n";
        }
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        return file.string();
    }();
    return path;
}

// The tool's --stream --jsonl in the core: read, sorted, merged, decoded and
// each record formatted as its JSON line; the lines go nowhere.
void BM_SatnogsExportStreamedToJsonl(benchmark::State& state) {
    const std::string& path = MillionFrameExport();
    auto workspace = std::make_unique<TelemetryWorkspace>();
    std::int64_t records = 0;
    for (auto _ : state) {
        CaptureLoad load(*workspace, "");
        std::string lines;
        std::int64_t position = 0;
        load.Dispatcher().StreamRecordsTo([&](const TelemetryRecord& record) {
            AppendJsonLine(lines, ++position, record);
            if (lines.size() >= (std::size_t{1} << 20)) lines.clear();
        });
        load.ReadFiles({path}, nullptr);
        records = position;
    }
    if (records != 1000000) state.SkipWithError("wrong record count");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// A million hex lines without times, one distinct telemetry frame each:
// pseudo-random payloads, or frames crafted to share one hash under the
// unkeyed hash the merging once used.
std::string WriteMillionFrameHexLines(const std::string& name, const std::vector<Bytes>& frames) {
    const auto file = bench::BenchFolder() / name;
    if (std::filesystem::exists(file)) return file.string();
    std::string text;
    text.reserve(frames.size() * (2 * frames.front().size() + 1));
    for (const Bytes& frame : frames) {
        for (std::size_t i = 1; i < frame.size(); ++i) text += HexByte(frame[i]);
        text += '\n';
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return file.string();
}

constexpr std::size_t kMergedFrames = 1000000;

const std::string& MillionRandomFrames() {
    static const std::string path = [] {
        synth::Random random(11);
        std::vector<Bytes> frames;
        frames.reserve(kMergedFrames);
        for (std::size_t i = 0; i < kMergedFrames; ++i) {
            synth::TelemetryFrame frame;
            for (std::size_t b = 0; b < synth::TelemetryFrame::kPayloadLength; ++b) {
                frame.Byte(b, static_cast<std::uint8_t>(random.Next()));
            }
            frame.U32(0, static_cast<std::uint32_t>(i));
            frames.push_back(frame.Build());
        }
        return WriteMillionFrameHexLines("random-1M.txt", frames);
    }();
    return path;
}

const std::string& MillionCraftedFrames() {
    static const std::string path = [] {
        return WriteMillionFrameHexLines("crafted-1M.txt", synth::TelemetryFramesSharingAnUnkeyedHash(kMergedFrames));
    }();
    return path;
}

// A whole load of the hex lines: held, checked for duplicates, sorted and
// decoded, the records streamed to nowhere.
void LoadHexLinesMerged(benchmark::State& state, const std::string& path) {
    auto workspace = std::make_unique<TelemetryWorkspace>();
    std::int64_t records = 0;
    for (auto _ : state) {
        CaptureLoad load(*workspace, "");
        records = 0;
        load.Dispatcher().StreamRecordsTo([&](const TelemetryRecord&) { ++records; });
        load.ReadFiles({path}, FindCaptureReader("hex-lines"));
    }
    if (records != static_cast<std::int64_t>(kMergedFrames)) state.SkipWithError("wrong record count");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kMergedFrames));
}

void BM_MergeMillionRandomFrames(benchmark::State& state) { LoadHexLinesMerged(state, MillionRandomFrames()); }
void BM_MergeMillionCraftedFrames(benchmark::State& state) { LoadHexLinesMerged(state, MillionCraftedFrames()); }
// About 200 MB of SatNOGS DB API frames, written as one JSON array (on
// one line, as the API gives it) and, the same objects, as JSON Lines.
std::string JsonExport(bool array) {
    const auto file = bench::BenchFolder() / (array ? "satnogs-200MB.json" : "satnogs-200MB.jsonl");
    if (std::filesystem::exists(file)) return file.string();
    synth::Random random(11);
    std::ofstream out(file, std::ios::binary);
    std::string object;
    std::uint64_t written = 0;
    out << (array ? "[" : "");
    for (int index = 0; written < std::uint64_t{200} << 20; ++index) {
        synth::TelemetryFrame frame;
        for (std::size_t b = 0; b < synth::TelemetryFrame::kPayloadLength; ++b) {
            frame.Byte(b, static_cast<std::uint8_t>(random.Next()));
        }
        frame.U32(0, static_cast<std::uint32_t>(1704067200 + index));
        const Bytes bytes = frame.Build();
        std::string hex;
        for (std::size_t i = 1; i < bytes.size(); ++i) hex += HexByte(bytes[i]);
        std::string stamp = FormatUtcDateTime(1704067200 + index);
        stamp[10] = 'T';
        object = R"({"sat_id": "PELO-1234-5678", "norad_cat_id": 99999, "transmitter": "Ua7xPq", "timestamp": ")" +
                 stamp + R"(Z", "frame": ")" + hex + R"(", "app_source": "network", "observer": "Station_22-KO04hr", )" +
                 R"("station_id": 22, "observation_id": )" + std::to_string(9000000 + index) + "}";
        if (array && index > 0) out << ", ";
        out << object << (array ? "" : "\n");
        written += object.size() + 2;
    }
    out << (array ? "]" : "");
    return file.string();
}

// The kernel's peak resident size of the process, reset by ResetPeakResident.
double ResidentMiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024;
    }
    return 0;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Read by content and streamed, as `pelorin-decode --stream FILE` reads
// it: the growth of the peak resident size is what reading it held.
void ReadJsonExport(benchmark::State& state, bool array) {
    const std::string path = JsonExport(array);
    auto workspace = std::make_unique<TelemetryWorkspace>();
    double peakGrowth = 0;
    std::int64_t records = 0;
    for (auto _ : state) {
        ResetPeakResident();
        const double before = ResidentMiB("VmRSS:");
        CaptureLoad load(*workspace, "");
        std::int64_t count = 0;
        load.Dispatcher().StreamRecordsTo([&count](const TelemetryRecord&) { ++count; });
        load.ReadFiles({path}, nullptr);
        peakGrowth = std::max(peakGrowth, ResidentMiB("VmHWM:") - before);
        records = count;
    }
    if (records == 0) state.SkipWithError("no records");
    state.counters["peak_MiB"] = peakGrowth;
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_SatnogsJsonArray200MB(benchmark::State& state) { ReadJsonExport(state, true); }
void BM_SatnogsJsonLines200MB(benchmark::State& state) { ReadJsonExport(state, false); }

BENCHMARK(BM_Load20000Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load20000FramesCheckingLimits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckLimits10000Records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load20000FramesWithPacketLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deframe100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvText10000Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableCsvText10000Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildChartSeries10000x8Time)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartDataCsv10000x8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SatnogsExportStreamedToJsonl)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MergeMillionRandomFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MergeMillionCraftedFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SatnogsJsonArray200MB)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SatnogsJsonLines200MB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
