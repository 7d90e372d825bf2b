// The window with 10000 records: a whole load until the chart is drawn,
// selecting a channel and repainting the chart, stepping through records.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <filesystem>

#include "BenchCaptures.h"
#include "ui/UserDialogs.h"
#include "ui/ChannelChart.h"
#include "ui/LoadController.h"
#include "ui/MainWindow.h"
#include "ui/TelemetryDocument.h"

namespace {

using namespace pelorin;

class NoDialog : public ui::UserDialogs {
public:
    std::optional<QStringList> ChooseCaptures(QWidget*) override { return std::nullopt; }
    QString ChooseServerLog(QWidget*) override { return {}; }
    void ShowError(QWidget*, const QString&, const QString&) override {}
};

struct Fixture {
    NoDialog dialog;
    ui::MainWindow window{{QString::fromStdString(bench::BenchFolder().string()), '.'}, dialog};
    QString capture = QString::fromStdString(bench::WriteTelemetryCapture("records.kss", 10000, false));

    Fixture() {
        window.show();
        window.Loads().LoadCaptures({capture});
        QApplication::processEvents();
    }
};

Fixture& SharedFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_OpenCaptureUntilChartDrawn(benchmark::State& state) {
    Fixture& fixture = SharedFixture();
    for (auto _ : state) {
        std::filesystem::remove(bench::BenchFolder() / "packet.txt");
        fixture.window.Loads().LoadCaptures({fixture.capture});
        fixture.window.Chart().replot(QCustomPlot::rpImmediateRefresh);
    }
}

void BM_SelectChannelAndRepaint(benchmark::State& state) {
    Fixture& fixture = SharedFixture();
    int channel = 0;
    for (auto _ : state) {
        fixture.window.Document().SelectChannel(channel);
        fixture.window.Chart().replot(QCustomPlot::rpImmediateRefresh);
        channel = (channel + 1) % 63;
    }
}

void BM_ShowRecord(benchmark::State& state) {
    Fixture& fixture = SharedFixture();
    int record = 1;
    for (auto _ : state) {
        fixture.window.Document().ShowRecord(record);
        record = record % 10000 + 1;
    }
}

void BM_StepScrollBarThroughRecords(benchmark::State& state) {
    Fixture& fixture = SharedFixture();
    auto* scroll = fixture.window.findChild<QScrollBar*>(QStringLiteral("HScroll1"));
    for (auto _ : state) {
        for (int record = 1; record <= 10000; ++record) scroll->setValue(record);
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

BENCHMARK(BM_OpenCaptureUntilChartDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectChannelAndRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepScrollBarThroughRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
