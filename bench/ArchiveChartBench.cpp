// The chart window over a mission archive of 1,000,000 records, one channel,
// 1200 pixels wide: the first picture after a range is chosen, a pan
// repainted with the picture in hand, and a finer level fetched. The archive
// is made once into the build folder (archive-chart-1M.sqlite) and kept.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "archive/ArchiveChartLevel.h"
#include "archive/ArchiveChartSource.h"
#include "archive/OpenArchive.h"
#include "ui/ChartPlot.h"

namespace {

using namespace pelorin;

constexpr std::uint32_t kRecords = 1'000'000;
constexpr std::uint32_t kBatch = 20000;
constexpr std::int64_t kStartMs = 1'780'000'000'000;
constexpr std::size_t kChannel = 6;
constexpr int kWidth = 1200;
const ArchiveChartRange kSinceLaunch{ArchiveChartRange::Kind::SinceLaunch, 0, 0};
const auto kNever = [] { return false; };

std::string CachedArchivePath() { return PELORIN_BENCH_CACHE_DIR "/archive-chart-1M.sqlite"; }

// Passes of 600 records a second apart, one every 96 minutes, with values
// that wander so that each column has a span.
std::vector<ArchiveFrame> Frames(std::uint32_t first, std::uint32_t count) {
    std::vector<ArchiveFrame> frames(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t n = first + i;
        ArchiveFrame& frame = frames[i];
        for (int shift = 0; shift < 32; shift += 8) frame.bytes.push_back(static_cast<std::uint8_t>(n >> shift));
        frame.bytes.resize(111, 0x5A);
        frame.telemetry = frame.decoded = true;
        for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
            frame.values[channel] = std::sin(n * 0.001 + static_cast<double>(channel)) + (n % 7) * 0.01;
        }
        const std::int64_t pass = n / 600;
        const std::int64_t timeMs = kStartMs + pass * 96 * 60 * 1000 + (n % 600) * 1000;
        frame.receptions.push_back({timeMs, "QK3WN", ReceptionOrigin::CaptureFile, "mission.kss"});
    }
    return frames;
}

// The cached archive, made when missing (into a temporary name first, so a
// cut build leaves none half made).
std::unique_ptr<MissionArchive> OpenMillionArchive() {
    const std::string path = CachedArchivePath();
    ArchiveResult result;
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "making %s once (about a minute)\n", path.c_str());
        const std::string making = path + ".making";
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(making + suffix);
        {
            auto archive = OpenMissionArchive(making, result);
            if (!archive) return nullptr;
            AddCounts counts;
            for (std::uint32_t first = 0; first < kRecords; first += kBatch) {
                if (!archive->Add(Frames(first, kBatch), counts).Ok()) return nullptr;
            }
        }
        std::filesystem::rename(making, path);
        for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(making + suffix);
    }
    return OpenMissionArchive(path, result);
}

MissionArchive& Archive() {
    static std::unique_ptr<MissionArchive> archive = OpenMillionArchive();
    if (!archive) std::abort();
    return *archive;
}

// A plot over the archive whose source asks and this fetches, as the
// window's worker would, on the same thread here.
struct ArchivePlot {
    std::vector<ArchiveChartQuery> asked;
    ArchiveChartSource* source = nullptr;
    std::unique_ptr<ui::ChartPlot> plot;

    ArchivePlot() {
        auto owned = std::make_unique<ArchiveChartSource>([this](const ArchiveChartQuery& query) { asked.push_back(query); });
        source = owned.get();
        plot = std::make_unique<ui::ChartPlot>(std::move(owned), '.');
        plot->resize(kWidth, 700);
        plot->show();
        QApplication::processEvents();
    }
    // Fetches what was asked, hands it over and draws: what the window does when a level arrives.
    void FetchAsked() {
        while (!asked.empty()) {
            const ArchiveChartQuery query = asked.back();
            asked.clear();
            auto level = std::make_shared<ArchiveChartLevel>();
            FetchArchiveChartLevel(Archive(), query, kStartMs, kNever, *level);
            if (source->Take(level)) plot->Model().SourceChanged();
        }
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    void ChooseWholeMission() {
        source->Choose(kSinceLaunch);
        ChartSetup setup;
        setup.channels = {kChannel};
        setup.xMode = ChartAxisMode::Time;
        plot->Show(setup);
        FetchAsked();
    }
};

void BM_ArchiveChartFirstPicture(benchmark::State& state) {
    Archive();
    for (auto _ : state) {
        state.PauseTiming();
        ArchivePlot shown;
        state.ResumeTiming();
        shown.ChooseWholeMission();
        state.PauseTiming();
        state.counters["points"] = static_cast<double>(shown.plot->Model().Series().keys.size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArchiveChartFirstPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// Zoomed into a tenth of the mission with its finer level in hand; each
// step pans by 2% and repaints, back and forth within the level's room.
void BM_ArchiveChartPanRepaint(benchmark::State& state) {
    ArchivePlot shown;
    shown.ChooseWholeMission();
    ChartModel& model = shown.plot->Model();
    const ChartRange all = model.XRange();
    const double tenth = (all.upper - all.lower) / 10;
    model.SetXRange({all.lower + 4 * tenth, all.lower + 5 * tenth});
    shown.FetchAsked();
    double step = tenth * 0.02;
    int moves = 0;
    for (auto _ : state) {
        if (++moves % 20 == 0) step = -step;
        const ChartRange view = model.XRange();
        model.SetXRange({view.lower + step, view.upper + step});
        shown.plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["asked_while_panning"] = static_cast<double>(shown.asked.size());
}
BENCHMARK(BM_ArchiveChartPanRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The finer level of a zoom: a tenth of the mission with a tenth either
// side (min/max buckets), and 1000 s with 1000 s either side (the records).
void BM_ArchiveChartFinerLevel(benchmark::State& state) {
    MissionArchive& archive = Archive();
    ArchiveChartLevel whole;
    FetchArchiveChartLevel(archive, {{kChannel}, kSinceLaunch, std::nullopt, kWidth}, kStartMs, kNever, whole);
    const std::int64_t span = whole.range.toMs - whole.range.fromMs;
    const std::int64_t width = state.range(0) == 0 ? span / 10 : 1000 * 1000;
    const std::int64_t middle = whole.range.fromMs + span / 2;
    const ArchiveChartQuery query{{kChannel}, kSinceLaunch, TimeRange{middle - 3 * width / 2, middle + 3 * width / 2},
                                  3 * kWidth};
    ArchiveChartLevel level;
    for (auto _ : state) {
        FetchArchiveChartLevel(archive, query, kStartMs, kNever, level);
        benchmark::DoNotOptimize(level);
    }
    state.counters["records"] = static_cast<double>(level.recordCount);
    state.counters["envelope"] = level.envelope ? 1 : 0;
}
BENCHMARK(BM_ArchiveChartFinerLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
