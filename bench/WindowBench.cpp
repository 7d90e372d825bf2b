// The window with 10000 records: a whole load until the chart is drawn,
// selecting a channel and repainting the chart, stepping through records;
// and the window connected to a TNC made here, taking frames as they come.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <filesystem>

#include "BenchCaptures.h"
#include "ui/UserDialogs.h"
#include "link/LiveSession.h"
#include "synth/CaptureSynth.h"
#include "ui/ChannelChart.h"
#include "ui/LinkController.h"
#include "ui/LoadController.h"
#include "output/LimitsFile.h"
#include "ui/MainWindow.h"
#include "ui/TelemetryDocument.h"

namespace {

using namespace pelorin;

class NoDialog : public ui::UserDialogs {
public:
    std::optional<QStringList> ChooseCaptures(QWidget*) override { return std::nullopt; }
    QString ChooseServerLog(QWidget*) override { return {}; }
    void ShowError(QWidget*, const QString&, const QString&) override {}
    std::optional<int> ChooseRecord(QWidget*, int, int) override { return std::nullopt; }
    std::optional<QString> ChooseTablePath(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<ui::TncConnection> ChooseTncConnection(QWidget*, const ui::TncConnection&) override { return {}; }
    bool AskDisconnectFirst(QWidget*) override { return true; }
    bool OpenFolder(const QString&) override { return true; }
};

ui::MainWindowOptions BenchWindowOptions() {
    const QString folder = QString::fromStdString(bench::BenchFolder().string());
    return {folder, '.', folder + QStringLiteral("/settings.conf"), folder, std::nullopt};
}

struct Fixture {
    NoDialog dialog;
    ui::MainWindow window{BenchWindowOptions(), dialog};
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

// Resident memory of this process now, in MiB.
double ResidentMiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Reopening a 10000-record capture ten times: memory must come back to the
// level of the first reopen, not grow with each.
void BM_ReopenCaptureTenTimes(benchmark::State& state) {
    Fixture& fixture = SharedFixture();
    for (auto _ : state) {
        fixture.window.Loads().LoadCaptures({fixture.capture});
        QApplication::processEvents();
        const double first = ResidentMiB();
        for (int reopen = 0; reopen < 10; ++reopen) {
            std::filesystem::remove(bench::BenchFolder() / "packet.txt");
            fixture.window.Loads().LoadCaptures({fixture.capture});
            QApplication::processEvents();
        }
        state.counters["growth_MiB"] = ResidentMiB() - first;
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

// Showing a record with the shipped limits, which mark most of the bench
// capture's channels red (its frames are zero where not set: sensors at the
// end of their range), each box tinted as the record changes.
void BM_ShowRecordWithLimits(benchmark::State& state) {
    Fixture& fixture = SharedFixture();
    std::optional<LimitSet> limits = ReadLimitsFile(PELORIN_SOURCE_DIR "/data/limits.json", nullptr);
    if (!limits) state.SkipWithError("no limits");
    fixture.window.Document().SetLimits(std::move(*limits));
    int record = 1;
    for (auto _ : state) {
        fixture.window.Document().ShowRecord(record);
        record = record % 10000 + 1;
    }
    fixture.window.Document().SetLimits({});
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

QByteArray TncFrame(int battery) {
    const auto bytes = synth::KissEncode(synth::TelemetryFrame().Byte(12, static_cast<std::uint8_t>(battery)).Build());
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A window of its own connected to a TNC made here, recording the pass as
// the user would.
struct LiveWindow {
    class ConnectDialog : public NoDialog {
    public:
        std::optional<ui::TncConnection> ChooseTncConnection(QWidget*, const ui::TncConnection&) override {
            ui::TncConnection connection;
            connection.target = *link::ParseLinkTarget(QStringLiteral("127.0.0.1:%1").arg(port));
            connection.recordingsFolder = QString::fromStdString(bench::BenchFolder().string());
            connection.recordingName = QStringLiteral("live.kss");
            return connection;
        }
        quint16 port = 0;
    };

    QTcpServer server;
    ConnectDialog dialog;
    ui::MainWindow window{BenchWindowOptions(), dialog};
    QTcpSocket* tnc = nullptr;
    QLineEdit* batteryBox = window.findChild<QLineEdit*>(QStringLiteral("Text1_6"));

    LiveWindow() {
        std::filesystem::remove(bench::BenchFolder() / "live.kss");
        window.show();
        server.listen(QHostAddress::LocalHost, 0);
        dialog.port = server.serverPort();
        window.findChild<QAction*>(QStringLiteral("MenuFileConnect"))->trigger();
        while (!server.hasPendingConnections()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        tnc = server.nextPendingConnection();
        while (window.Links().Session()->Link().CurrentState() != link::KissLink::State::Connected) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
    ~LiveWindow() { window.Links().Disconnect(); }
    // Sleeps in the event loop until the record is shown and the chart drawn with it.
    void WaitUntilDrawn(int records) {
        QEventLoop loop;
        const auto drawn = [&] {
            if (window.Document().ShownRecord() == records && window.Chart().RowCount() == records) loop.quit();
        };
        const auto connection = QObject::connect(&window.Chart(), &QCustomPlot::afterReplot, &loop, drawn);
        loop.exec();
        QObject::disconnect(connection);
    }
};

// From the last byte of a frame written by the TNC's socket to its value in
// the value box and the chart drawn with it.
void BM_LiveFrameToTableAndChart(benchmark::State& state) {
    LiveWindow live;
    int records = 0;
    for (auto _ : state) {
        const QString before = live.batteryBox->text();
        live.tnc->write(TncFrame(records % 2 == 0 ? 10 : 200));
        live.tnc->flush();
        live.WaitUntilDrawn(++records);
        if (live.batteryBox->text() == before) state.SkipWithError("the value box did not change");
    }
}

// 1000 frames written at once by the TNC: all of them shown, none lost, and
// the longest the window's event loop was kept from running.
void BM_LiveBurstOf1000Frames(benchmark::State& state) {
    LiveWindow live;
    QByteArray burst;
    for (int frame = 0; frame < 1000; ++frame) burst += TncFrame(frame);
    QElapsedTimer sinceTick;
    qint64 longestBlockMs = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestBlockMs = std::max(longestBlockMs, sinceTick.restart());
    });
    ticks.start(0);
    int records = 0;
    for (auto _ : state) {
        sinceTick.start();
        live.tnc->write(burst);
        live.tnc->flush();
        records += 1000;
        live.WaitUntilDrawn(records);
    }
    state.counters["lost"] = static_cast<double>(live.window.Links().Session()->Capture().Totals().PassedOverFrames());
    state.counters["longest_block_ms"] = static_cast<double>(longestBlockMs);
}

BENCHMARK(BM_OpenCaptureUntilChartDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectChannelAndRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReopenCaptureTenTimes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShowRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowRecordWithLimits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepScrollBarThroughRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveFrameToTableAndChart)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_LiveBurstOf1000Frames)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
