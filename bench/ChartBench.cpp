// The analysis chart with 10000 records of 8 channels on a time axis with a
// gap between every two passes: the first drawing of the chart, and a pan
// and a zoom repainted as the user drags or turns the wheel.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <memory>

#include "telemetry/RecordStore.h"
#include "telemetry/UtcTime.h"
#include "ui/ChartPlot.h"

namespace {

using namespace pelorin;

constexpr int kRecords = 10000;
constexpr int kRecordsPerPass = 100;
constexpr std::int64_t kFirstPass = 1776767400;
constexpr std::int64_t kOrbitSeconds = 96 * 60;
// Two voltages, two currents, two temperatures, the ADCS status and a magnetic field.
const std::vector<std::size_t> kChannels{6, 7, 13, 14, 23, 24, 3, 56};

std::unique_ptr<RecordStore> PassesStore() {
    auto store = std::make_unique<RecordStore>();
    for (int i = 0; i < kRecords; ++i) {
        TelemetryRecord* record = store->Append();
        const int pass = i / kRecordsPerPass;
        const int step = i % kRecordsPerPass;
        record->Timestamp = StampOfMicroseconds((kFirstPass + kOrbitSeconds * pass + 10 * step) * 1000000);
        for (std::size_t n = 0; n < kChannels.size(); ++n) {
            record->Values[kChannels[n]] = 10 * static_cast<double>(n) + std::sin(i * 0.01 + static_cast<double>(n));
        }
        record->Values[3] = step / 40 % 3;
    }
    return store;
}

ChartSetup TimeSetup() {
    ChartSetup setup;
    setup.channels = kChannels;
    setup.xMode = ChartAxisMode::Time;
    return setup;
}

struct ShownPlot {
    std::unique_ptr<RecordStore> store = PassesStore();
    ui::ChartPlot plot{*store, '.'};

    ShownPlot() {
        plot.resize(1200, 700);
        plot.show();
        plot.Show(TimeSetup());
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
};

void BM_ChartFirstDraw10000x8(benchmark::State& state) {
    auto store = PassesStore();
    for (auto _ : state) {
        state.PauseTiming();
        auto plot = std::make_unique<ui::ChartPlot>(*store, '.');
        plot->resize(1200, 700);
        plot->show();
        QApplication::processEvents();
        state.ResumeTiming();
        plot->Show(TimeSetup());
        plot->replot(QCustomPlot::rpImmediateRefresh);
        state.PauseTiming();
        plot.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChartFirstDraw10000x8)->Unit(benchmark::kMillisecond);

void BM_ChartPanRepaint10000x8(benchmark::State& state) {
    ShownPlot shown;
    QCPAxis* keys = shown.plot.axisRect(0)->axis(QCPAxis::atBottom);
    double step = keys->range().size() * 0.02;
    int moves = 0;
    for (auto _ : state) {
        // Back and forth, so the view stays over the data.
        if (++moves % 20 == 0) step = -step;
        keys->moveRange(step);
        shown.plot.replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_ChartPanRepaint10000x8)->Unit(benchmark::kMillisecond);

void BM_ChartZoomRepaint10000x8(benchmark::State& state) {
    ShownPlot shown;
    QCPAxis* keys = shown.plot.axisRect(0)->axis(QCPAxis::atBottom);
    const double center = keys->range().center();
    int zooms = 0;
    for (auto _ : state) {
        keys->scaleRange(++zooms % 20 < 10 ? 0.85 : 1 / 0.85, center);
        shown.plot.replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_ChartZoomRepaint10000x8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
