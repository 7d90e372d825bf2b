// The mission archive's speed and size on SQLite: a million frames added,
// added again, and one channel read back over all of them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "BenchArchiveFrames.h"
#include "archive/ArchiveCollector.h"
#include "archive/ArchiveQueries.h"
#include "archive/FrameValues.h"
#include "archive/SqliteArchive.h"
#include "capture/LiveCapture.h"
#include "synth/CaptureSynth.h"

namespace {

using namespace pelorin;

constexpr std::size_t kFrames = 1'000'000;
// As many frames a transaction as pelorin-decode --archive-add commits.
constexpr std::size_t kBatch = 20000;
constexpr std::int64_t kStartMs = bench::kArchiveFramesStartMs;

std::string ArchivePath() {
    return (std::filesystem::temp_directory_path() / ("pelorin-bench-archive-" + std::to_string(::getpid()) + ".sqlite"))
        .string();
}

void RemoveArchive(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

using FrameMaker = std::vector<ArchiveFrame> (*)(std::size_t first, std::size_t count);

// Adds the million frames in batches; the frames are made outside the timing.
void AddMillion(benchmark::State& state, MissionArchive& archive, FrameMaker make = bench::ArchiveFrames) {
    AddCounts counts;
    for (std::size_t first = 0; first < kFrames; first += kBatch) {
        state.PauseTiming();
        const auto frames = make(first, kBatch);
        state.ResumeTiming();
        if (!archive.Add(frames, counts).Ok()) state.SkipWithError("add failed");
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsRate);
    state.counters["new"] = static_cast<double>(counts.newFrames);
}

// One archive for every benchmark: made by the first, removed at the end.
class MillionArchive {
public:
    static MillionArchive& Get() {
        static MillionArchive archive;
        return archive;
    }
    ~MillionArchive() { RemoveArchive(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_ = ArchivePath();
};

// Adds the million frames `make` gives to a new archive at `path`, and
// reports its size.
void AddMillionToEmptyArchive(benchmark::State& state, const std::string& path, FrameMaker make) {
    for (auto _ : state) {
        state.PauseTiming();
        RemoveArchive(path);
        ArchiveResult opened;
        auto archive = SqliteArchive::Open(path, opened);
        state.ResumeTiming();
        AddMillion(state, *archive, make);
    }
    state.counters["size_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["bytes_per_frame"] = static_cast<double>(std::filesystem::file_size(path)) / kFrames;
}

void BM_AddMillionFramesToEmptyArchive(benchmark::State& state) {
    const std::string& path = MillionArchive::Get().Path();
    AddMillionToEmptyArchive(state, path, bench::ArchiveFrames);
    // What the frames themselves take: their bytes twice and 8 bytes a value.
    const double budget = static_cast<double>(kFrames) * (2.0 * 110 + 8.0 * kChannelCount);
    state.counters["size_of_budget"] = static_cast<double>(std::filesystem::file_size(path)) / budget;
}
BENCHMARK(BM_AddMillionFramesToEmptyArchive)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with frames whose fields drift as a satellite's housekeeping
// does, which is what value blocks are made small for.
void BM_AddMillionDriftingFramesToEmptyArchive(benchmark::State& state) {
    const std::string path = ArchivePath() + ".drifting";
    AddMillionToEmptyArchive(state, path, bench::DriftingArchiveFrames);
    RemoveArchive(path);
}
BENCHMARK(BM_AddMillionDriftingFramesToEmptyArchive)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AddMillionFramesAgain(benchmark::State& state) {
    ArchiveResult opened;
    auto archive = SqliteArchive::Open(MillionArchive::Get().Path(), opened);
    for (auto _ : state) AddMillion(state, *archive);
}
BENCHMARK(BM_AddMillionFramesAgain)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OneChannelInto2000Buckets(benchmark::State& state) {
    ArchiveResult opened;
    auto archive = SqliteArchive::Open(MillionArchive::Get().Path(), opened);
    const TimeRange mission{kStartMs, kStartMs + static_cast<std::int64_t>(kFrames) * 1000};
    std::vector<ChannelBucket> buckets;
    for (auto _ : state) {
        if (!ReduceChannel(*archive, 7, mission, 2000, buckets).Ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buckets.data());
    }
}
BENCHMARK(BM_OneChannelInto2000Buckets)->Unit(benchmark::kMillisecond);

void BM_OneChannelRawValues(benchmark::State& state) {
    ArchiveResult opened;
    auto archive = SqliteArchive::Open(MillionArchive::Get().Path(), opened);
    ChannelSeriesData series;
    for (auto _ : state) {
        if (!ReadChannel(*archive, 7, {}, series).Ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(series.values.data());
    }
    state.counters["values"] = static_cast<double>(series.values.size());
}
BENCHMARK(BM_OneChannelRawValues)->Unit(benchmark::kMillisecond);

// A live frame's bytes fed to the live capture as the link hands them on,
// until its frame and record are committed to the archive of a million.
void BM_LiveFrameToCommittedRow(benchmark::State& state) {
    ArchiveResult opened;
    auto archive = SqliteArchive::Open(MillionArchive::Get().Path(), opened);
    auto workspace = std::make_unique<TelemetryWorkspace>();
    std::int64_t seconds = kStartMs / 1000 + static_cast<std::int64_t>(kFrames);
    LiveCapture capture(*workspace, "", [&seconds] { return ++seconds; }, "bench");
    capture.StreamRecordsTo([](const TelemetryRecord&) {});
    ArchiveCollector collector(*archive, {"QK3WN", ReceptionOrigin::LiveLink, "localhost:8001", false, 1});
    capture.ObserveFramesWith(&collector);
    // Other frames on each run of the benchmark: each one new.
    static std::uint32_t serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        synth::TelemetryFrame frame;
        synth::Bytes kiss;
        synth::AppendKiss(kiss, frame.U32(0, 0x80000000u + serial++).Build());
        state.ResumeTiming();
        capture.Feed(kiss);
    }
    if (!collector.Failure().Ok() || collector.Counts().newFrames != static_cast<std::int64_t>(state.iterations())) {
        state.SkipWithError(("not every frame was committed: " + std::to_string(collector.Counts().newFrames) + " " + collector.Failure().error).c_str());
    }
}
BENCHMARK(BM_LiveFrameToCommittedRow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
