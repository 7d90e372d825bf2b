// The archive's passes in the window: "Archive / Passes…" over an archive of
// 5000 passes until the list is filled and drawn, and a pass of 1000 records
// opened into the main window until its chart is drawn. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <filesystem>

#include "archive/ArchiveQueries.h"
#include "archive/FrameValues.h"
#include "archive/OpenArchive.h"
#include "synth/CaptureSynth.h"
#include "ui/ArchiveController.h"
#include "ui/ChannelChart.h"
#include "ui/MainWindow.h"
#include "ui/PassListDialog.h"
#include "ui/PassListModel.h"
#include "ui/TelemetryDocument.h"
#include "ui/UserDialogs.h"

namespace {

using namespace pelorin;

// Besides these 5000 short passes, the archive holds one long pass, so the pass list is expected
// to show kPasses + 1 rows.
constexpr int kPasses = 5000;
// About a pass of a low orbit: 40 frames 15 s apart, seven passes a day.
constexpr int kRecordsPerPass = 40;
// Three hours between pass starts, while a 40-record pass spans only 39 × 15 s = 585 s, so every
// short pass sits far apart from the next.
constexpr std::int64_t kPassSpacingMs = 3 * 3600 * 1000;
// The long pass's records are 4 s apart, so it spans 999 × 4000 = 3,996,000 ms.
constexpr int kLongPassRecords = 1000;
constexpr std::int64_t kStartMs = 1'780'000'000'000;

// Answers every user dialog at once, with no window shown: each chooser returns nothing, errors
// are dropped, and disconnecting or opening a folder is simply agreed to, so no benchmark can
// block on a prompt.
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

std::filesystem::path Folder() {
    return std::filesystem::temp_directory_path() / ("pelorin-pass-bench-" + std::to_string(::getpid()));
}

// Bytes 8 onward get random values and the serial goes in at offset 0; the first byte of the built
// frame is dropped before the bytes are stored. The station cycles with serial % 3, and the
// capture name groups serials by pass, e.g. serial 85 gives "pass-2.kss".
ArchiveFrame Frame(std::uint32_t serial, std::int64_t timeMs, synth::Random& random) {
    synth::TelemetryFrame telemetry;
    for (std::size_t byte = 8; byte < synth::TelemetryFrame::kPayloadLength; ++byte) {
        telemetry.Byte(byte, static_cast<std::uint8_t>(random.Next()));
    }
    const synth::Bytes bytes = telemetry.U32(0, serial).Build();
    ArchiveFrame frame;
    frame.bytes.assign(bytes.begin() + 1, bytes.end());
    frame.telemetry = frame.decoded = true;
    frame.values = DecodeFrameValues(frame.bytes);
    const char* const stations[] = {"QK3WN", "QA0DLO", "QH2BNR"};
    frame.receptions.push_back({timeMs, stations[serial % 3], ReceptionOrigin::CaptureFile,
                                "pass-" + std::to_string(serial / kRecordsPerPass) + ".kss"});
    return frame;
}

// 5000 passes of 40 records, then one of 1000: its start.
std::int64_t MakeArchive(const std::string& path) {
    ArchiveResult opened;
    auto archive = OpenMissionArchive(path, opened);
    if (archive == nullptr) std::abort();
    // A fixed seed makes the archive's random bytes the same on every run.
    synth::Random random(7);
    std::vector<ArchiveFrame> batch;
    std::uint32_t serial = 0;
    AddCounts counts;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int record = 0; record < kRecordsPerPass; ++record) {
            batch.push_back(Frame(serial++, kStartMs + pass * kPassSpacingMs + record * 15000, random));
        }
        // 20000 frames is 500 passes of 40, so the 5000 passes are added in 10 commits and the
        // batch is empty again when the long pass starts.
        if (batch.size() >= 20000) {
            if (!archive->Add(batch, counts).Ok()) std::abort();
            batch.clear();
        }
    }
    // The long pass begins one spacing after the last short pass's start.
    const std::int64_t longStart = kStartMs + kPasses * kPassSpacingMs;
    for (int record = 0; record < kLongPassRecords; ++record) batch.push_back(Frame(serial++, longStart + record * 4000, random));
    // This last add holds only the 1000 long-pass frames.
    if (!archive->Add(batch, counts).Ok()) std::abort();
    return longStart;
}

struct Fixture {
    Fixture() {
        std::filesystem::create_directories(Folder());
        const std::string archive = (Folder() / "mission.sqlite").string();
        longPassStart = MakeArchive(archive);
        // The path is put in the environment before the window is built, which is the only way
        // this fixture hands the archive to it.
        qputenv("PELORIN_ARCHIVE", QByteArray::fromStdString(archive));
        window = std::make_unique<ui::MainWindow>(Options(), dialog);
        window->show();
        QApplication::processEvents();
    }
    // Removes the archive and the settings file with the folder.
    ~Fixture() { std::filesystem::remove_all(Folder()); }
    static ui::MainWindowOptions Options() {
        const QString folder = QString::fromStdString(Folder().string());
        return {folder, '.', folder + QStringLiteral("/settings.conf"), folder, std::nullopt};
    }

    NoDialog dialog;
    std::int64_t longPassStart = 0;
    std::unique_ptr<ui::MainWindow> window;
};

// Made at the first benchmark, let go before the application ends.
std::unique_ptr<Fixture> fixture;

// Built on first use, inside the first benchmark but before its timed loop, so the archive is made
// once for all three benchmarks.
Fixture& SharedFixture() {
    if (fixture == nullptr) fixture = std::make_unique<Fixture>();
    return *fixture;
}

// From the menu command to the list filled and drawn; a new list each time.
void BM_PassListOf5000PassesOpens(benchmark::State& state) {
    Fixture& shared = SharedFixture();
    QAction* passes = shared.window->findChild<QAction*>(QStringLiteral("MenuArchivePasses"));
    for (auto _ : state) {
        passes->trigger();
        ui::PassListDialog* list = shared.window->Archive().PassList();
        while (list->IsListing()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        // A synchronous repaint so the timing includes drawing the table, not just filling the
        // model.
        list->findChild<QTableView*>()->viewport()->repaint();
        if (list->Model().rowCount() != kPasses + 1) state.SkipWithError("not every pass listed");
        // Deleting the dialog is kept out of the timing; the next trigger must then build a fresh
        // list.
        state.PauseTiming();
        delete list;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// The list's query alone, on the list's thread: open the archive, list.
void BM_ListPassesQuery(benchmark::State& state) {
    SharedFixture();
    const std::string path = (Folder() / "mission.sqlite").string();
    for (auto _ : state) {
        ArchiveResult opened;
        auto archive = OpenMissionArchive(path, opened);
        std::vector<PassSummary> passes;
        // An empty filter with the default gap: the same query the list runs.
        if (archive == nullptr || !ListPasses(*archive, {}, kDefaultPassGapMs, passes).Ok()) state.SkipWithError("list");
    }
}

// From opening the pass to its chart drawn in the main window.
void BM_OpenPassOf1000Records(benchmark::State& state) {
    Fixture& shared = SharedFixture();
    PassSummary pass;
    pass.startMs = shared.longPassStart;
    // The last record's time: start + 3,996,000 ms.
    pass.endMs = shared.longPassStart + (kLongPassRecords - 1) * 4000;
    pass.records = kLongPassRecords;
    for (auto _ : state) {
        if (!shared.window->Archive().OpenPasses({pass})) state.SkipWithError("not opened");
        // Forces the chart to draw now, so the drawing falls inside the iteration.
        shared.window->Chart().replot(QCustomPlot::rpImmediateRefresh);
        if (shared.window->Document().Records().RecordCount() != kLongPassRecords) state.SkipWithError("records");
    }
}

// Real time, since most of the work happens while this thread waits in the event loop.
BENCHMARK(BM_PassListOf5000PassesOpens)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListPassesQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPassOf1000Records)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Keeps any platform the caller chose, otherwise offscreen; it must be set before QApplication
    // is made.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window must be destroyed while the QApplication still exists, so the fixture goes first.
    fixture.reset();
    return 0;
}
