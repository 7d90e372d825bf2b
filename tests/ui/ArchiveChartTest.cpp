#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <sqlite3.h>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "archive/AddFilesToArchive.h"
#include "archive/ArchiveChartSource.h"
#include "archive/OpenArchive.h"
#include "telemetry/DisplayText.h"
#include "ui/ArchiveChartControls.h"
#include "ui/ArchiveChartFetcher.h"
#include "ui/ArchiveController.h"
#include "ui/ChartDialogs.h"
#include "ui/ChartPlot.h"
#include "ui/ChartWindow.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::ui::TelemetryDocument;

namespace {

constexpr std::size_t kBattery1Volt = 6;
constexpr int kArchiveIndex = 1;
constexpr int kSinceLaunchIndex = 4;
constexpr int kTypedIndex = 5;
constexpr int kReadMs = 30000;

class SetupDialogs : public ui::ChartDialogs {
public:
    std::optional<ui::PictureChoice> ChoosePicture(QWidget*, const QString&, QSize) override { return std::nullopt; }
    std::optional<QString> ChooseDataPath(QWidget*, const QString&) override { return dataPath; }
    std::optional<QString> ChooseSetupToSave(QWidget*, const QString&) override { return setupPath; }
    std::optional<QString> ChooseSetupToLoad(QWidget*, const QString&) override { return setupPath; }
    void ShowError(QWidget*, const QString&, const QString& text) override { errors << text; }

    std::optional<QString> dataPath;
    std::optional<QString> setupPath;
    QStringList errors;
};

// A record a second from `startMs`, battery 1 at 3.5 V plus a saw tooth of 100 steps.
ArchiveFrame Frame(std::uint32_t serial, std::int64_t timeMs) {
    ArchiveFrame frame;
    for (int shift = 0; shift < 32; shift += 8) frame.bytes.push_back(static_cast<std::uint8_t>(serial >> shift));
    frame.bytes.resize(111, 0x55);
    frame.telemetry = true;
    frame.decoded = true;
    frame.values[kBattery1Volt] = 3.5 + static_cast<double>(serial % 100) / 100;
    frame.receptions.push_back({timeMs, "QK3WN", ReceptionOrigin::CaptureFile, "test.kss"});
    return frame;
}

}  // namespace

// The chart window over the mission archive the test makes: envelopes and
// records by zoom, read on a thread, an empty range, an archive that cannot
// be opened, the values the table shows, and a saved relative range.
class ArchiveChartTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    SetupDialogs dialogs_;
    ui::ChartWindow* chart_ = nullptr;
    std::int64_t startMs_ = 0;

    // Two hours ago, so that "last 24 h" holds them too.
    void MakeArchive(std::uint32_t count) { MakeArchiveFrom(count, QDateTime::currentMSecsSinceEpoch() - 2 * 3600 * 1000); }
    void MakeArchiveFrom(std::uint32_t count, std::int64_t startMs) {
        ArchiveResult opened;
        auto archive = OpenMissionArchive(ArchivePath().toStdString(), opened);
        QVERIFY2(archive != nullptr, opened.error.c_str());
        startMs_ = startMs / 1000 * 1000;
        std::vector<ArchiveFrame> frames;
        for (std::uint32_t i = 0; i < count; ++i) frames.push_back(Frame(i, startMs_ + i * 1000));
        AddCounts counts;
        QVERIFY(archive->Add(frames, counts).Ok());
    }
    ui::ChartWindow& OpenChart() {
        chart_ = new ui::ChartWindow(window_->Document(), dialogs_, '.', {kBattery1Volt}, nullptr);
        chart_->show();
        if (!QTest::qWaitForWindowExposed(chart_)) qFatal("chart window not exposed");
        return *chart_;
    }
    // The first record's time on the chart's axis (whole seconds, so exact).
    double StartSeconds() const { return static_cast<double>(startMs_ / 1000); }
    ui::ArchiveChartControls& Controls() const { return chart_->ArchiveControls(); }
    const ChartModel& Model() const { return chart_->Plot().Model(); }
    const ChartSource& Source() const { return Model().Source(); }
    // Over the archive, since launch, once the first picture is in.
    void ShowWholeArchive() {
        Controls().RangeBox().setCurrentIndex(kSinceLaunchIndex);
        Controls().SourceBox().setCurrentIndex(kArchiveIndex);
        QTRY_VERIFY_WITH_TIMEOUT(!Model().Series().keys.empty(), kReadMs);
    }
    std::size_t RecordPointsIn(ChartRange range) const {
        const ChartSeries& series = Model().Series();
        std::size_t records = 0;
        for (std::size_t i = 0; i < series.keys.size(); ++i) {
            if (series.keys[i] >= range.lower && series.keys[i] <= range.upper && Source().Record(series.records[i])) {
                ++records;
            }
        }
        return records;
    }

private slots:
    void init() {
        SetUpWindow();
        OpenWindow();
        dialogs_ = SetupDialogs{};
    }
    void cleanup() {
        delete chart_;
        chart_ = nullptr;
        TearDownWindow();
    }

    // 3000 records over fewer pixel columns come as min/max envelopes; zoomed
    // into 100 s the records themselves come, the envelope drawn meanwhile;
    // the pointer shows a record's exact time and station, a click names it.
    void archiveShowsEnvelopesThenRecordsWhenZoomedIn() {
        MakeArchive(3000);
        OpenChart();
        QVERIFY(!Controls().RangeBox().isEnabled());
        ShowWholeArchive();
        QVERIFY(!chart_->XAxisBox().isEnabled());
        const ChartSeries& whole = Model().Series();
        QVERIFY(Source().Envelope(whole.records.front()).has_value());
        QVERIFY(whole.keys.size() < 2 * 3000U / 2);
        QVERIFY(Model().XRange().lower < StartSeconds());
        QVERIFY(chart_->Plot().ToolTipText(whole.records.front()).contains(QStringLiteral("min 3.50 max ")));

        const ChartRange zoomed{StartSeconds() + 1000, StartSeconds() + 1099.5};
        chart_->Plot().Model().SetXRange(zoomed);
        // The old picture stays until the finer one is in.
        QVERIFY(!Model().Series().keys.empty());
        QTRY_COMPARE_WITH_TIMEOUT(RecordPointsIn(zoomed), std::size_t{100}, kReadMs);
        const ChartSeries& series = Model().Series();
        const auto at = static_cast<std::size_t>(std::lower_bound(series.keys.begin(), series.keys.end(), zoomed.lower + 50) -
                                                 series.keys.begin());
        const std::int32_t record = series.records[at];
        QCOMPARE(Source().Record(record)->Values[kBattery1Volt], 3.5 + 50 / 100.0);
        const QString tip = chart_->Plot().ToolTipText(record);
        QVERIFY2(tip.contains(QStringLiteral(".000 UTC\nStations: QK3WN\n")), qPrintable(tip));

        // The visible data: a line per record in view, its time and value as plotted.
        dialogs_.dataPath = QString::fromStdString(folder_->File("visible.csv"));
        chart_->ExportVisibleData();
        QFile csv(*dialogs_.dataPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QCOMPARE(lines.size(), 1 + 100 + 1);
        const QString fiftieth = QDateTime::fromMSecsSinceEpoch(startMs_ + 1050 * 1000, Qt::UTC)
                                     .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
        QCOMPARE(QString::fromLatin1(lines[1 + 50]), QStringLiteral(",%1,4").arg(fiftieth));

        QSignalSpy clicked(chart_, &ui::ChartWindow::archivedRecordClicked);
        emit chart_->Plot().recordClicked(record);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().first().toLongLong(), startMs_ + 1050 * 1000);
    }

    // Values shown from the archive equal the table's, every channel of a sample of records.
    void archivedValuesEqualTheTables() {
        const QString pass = SamplePass();
        OpenWith({pass});
        ArchiveResult opened;
        {
            auto archive = OpenMissionArchive(ArchivePath().toStdString(), opened);
            QVERIFY(archive != nullptr);
            const FilesAdded added = AddFilesToArchive(*archive, {pass.toStdString()}, nullptr,
                                                       ArchiveCollector::Options{"QK3WN", ReceptionOrigin::CaptureFile, {}, false});
            QVERIFY(added.added.Ok());
        }
        const RecordStore& store = window_->Document().Records();
        OpenChart();
        ShowWholeArchive();
        QTRY_VERIFY_WITH_TIMEOUT(Source().Record(Model().Series().records.front()) != nullptr, kReadMs);
        const ChartSeries& series = Model().Series();
        std::vector<std::int32_t> points;
        for (const std::int32_t record : series.records) {
            if (record != 0) points.push_back(record);
        }
        QCOMPARE(static_cast<int>(points.size()), store.RecordCount());
        for (std::size_t i = 0; i < points.size(); i += 7) {
            const int shown = static_cast<int>(i) + 1;
            window_->Document().ShowRecord(shown);
            const TelemetryRecord archived = *Source().Record(points[i]);
            QCOMPARE(archived.Timestamp, store.At(shown).Timestamp);
            for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
                const double value = archived.Values[channel];
                const double table = store.At(shown).Values[channel];
                QVERIFY2(value == table || (std::isnan(value) && std::isnan(table)),
                         qPrintable(QStringLiteral("record %1 channel %2").arg(shown).arg(channel)));
                if (const auto text = ChannelDisplayText(channel, value, '.')) {
                    QCOMPARE(QString::fromStdString(*text), Value(static_cast<int>(channel)));
                }
            }
        }
    }

    // A range without records says so on the chart; another range with records takes the text away.
    void emptyRangeSaysSo() {
        MakeArchive(50);
        OpenChart();
        Controls().RangeBox().setCurrentIndex(kTypedIndex);
        Controls().SourceBox().setCurrentIndex(kArchiveIndex);
        Controls().FromBox().setText(QStringLiteral("2001-01-01 00:00:00"));
        Controls().ToBox().setText(QStringLiteral("2001-01-02 00:00:00"));
        Controls().ShowTypedButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(chart_->EmptyRangeLabel().isVisible(), kReadMs);
        QCOMPARE(chart_->EmptyRangeLabel().text(), QStringLiteral("No archived records in this range"));
        QVERIFY(Model().Series().keys.empty());
        Controls().RangeBox().setCurrentIndex(kSinceLaunchIndex);
        QTRY_VERIFY_WITH_TIMEOUT(!Model().Series().keys.empty(), kReadMs);
        QVERIFY(!chart_->EmptyRangeLabel().isVisible());
    }

    // "last 7 days" over an archive whose newest record is older: the chart
    // says where the newest record is and offers the last pass, and its
    // axis names no time of 1970.
    void aRangeBackFromNowWithoutRecordsTellsTheNewestAndOffersTheLastPass() {
        constexpr std::int64_t kDayMs = 24 * 3600 * 1000;
        MakeArchiveFrom(50, QDateTime::currentMSecsSinceEpoch() - 40 * kDayMs);
        const QString newest =
            QDateTime::fromMSecsSinceEpoch(startMs_ + 49 * 1000, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        OpenChart();
        Controls().RangeBox().setCurrentIndex(2);
        Controls().SourceBox().setCurrentIndex(kArchiveIndex);
        QTRY_VERIFY_WITH_TIMEOUT(chart_->EmptyRangeLabel().isVisible(), kReadMs);
        const QString told = QStringLiteral("no records in the last 7 days; the newest is ") + newest;
        QTRY_COMPARE_WITH_TIMEOUT(chart_->EmptyRangeLabel().text(), told, kReadMs);
        QCOMPARE(Controls().StatusLabel().text(), told);
        chart_->Plot().replot();
        for (QCPAxisRect* rect : chart_->Plot().axisRects()) {
            QCPAxis* keys = rect->axis(QCPAxis::atBottom);
            if (!keys->tickLabels()) continue;
            for (const QString& label : keys->tickVectorLabels()) QVERIFY2(!label.contains(QStringLiteral("1970")), qPrintable(label));
        }
        QVERIFY(Controls().LastPassButton().isVisible());
        Controls().LastPassButton().click();
        QCOMPARE(Controls().RangeBox().currentIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(RecordPointsIn(Model().AllKeysRange()), std::size_t{50}, kReadMs);
        QVERIFY(!chart_->EmptyRangeLabel().isVisible());
        QVERIFY(!Controls().LastPassButton().isVisible());
    }

    // From and To read a date alone as its whole day, as the pass list and
    // the tool do; a text that is no date is marked in its box and told in words.
    void typedRangeTakesADateAloneAndMarksWhatIsNoDate() {
        MakeArchive(50);
        OpenChart();
        Controls().RangeBox().setCurrentIndex(kTypedIndex);
        Controls().SourceBox().setCurrentIndex(kArchiveIndex);
        QLineEdit& from = Controls().FromBox();
        QLineEdit& to = Controls().ToBox();
        from.setText(QStringLiteral("2026-03-10"));
        to.setText(QStringLiteral("2026-03-10"));
        const std::int64_t dayStartMs = QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const auto range = Controls().Range();
        QVERIFY(range.has_value());
        QCOMPARE(range->fromMs, dayStartMs);
        QCOMPARE(range->toMs, dayStartMs + 24 * 3600 * 1000 - 1);
        Controls().ShowTypedButton().click();
        QVERIFY(Controls().StatusLabel().text().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(chart_->EmptyRangeLabel().isVisible(), kReadMs);

        const QColor plain = from.palette().color(QPalette::Base);
        from.clear();
        QTest::keyClicks(&from, QStringLiteral("15.03.2026"));
        Controls().ShowTypedButton().click();
        const QString told = Controls().StatusLabel().text();
        QVERIFY2(told.contains(QStringLiteral("\u201c15.03.2026\u201d is no date")) && told.startsWith(QStringLiteral("From")),
                 qPrintable(told));
        QVERIFY(from.palette().color(QPalette::Base) != plain);
        QCOMPARE(to.palette().color(QPalette::Base), plain);
        QVERIFY(from.toolTip().contains(QStringLiteral("YYYY-MM-DD")));
        // Put right, the box is plain again.
        from.selectAll();
        QTest::keyClicks(&from, QStringLiteral("2026-03-09"));
        QCOMPARE(from.palette().color(QPalette::Base), plain);
    }

    // Over the archive, a line stands at the time of the record the main
    // window shows, and follows it.
    void theArchiveChartMarksTheRecordTheMainWindowShows() {
        OpenWith({SamplePass()});
        Trigger(QStringLiteral("MenuArchiveAddLoad"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), kReadMs);
        OpenChart();
        ShowWholeArchive();
        const auto markedAt = [this]() -> std::optional<double> {
            ui::ChartPlot& plot = chart_->Plot();
            for (int i = 0; i < plot.itemCount(); ++i) {
                auto* line = qobject_cast<QCPItemStraightLine*>(plot.item(i));
                if (line != nullptr && line->visible()) return line->point1->coords().x();
            }
            return std::nullopt;
        };
        for (const int record : {20, 3}) {
            window_->Document().ShowRecord(record);
            const QDateTime stamp = QDateTime::fromString(
                QString::fromStdString(window_->Document().Records().At(record).Timestamp), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const double seconds = static_cast<double>(QDateTime(stamp.date(), stamp.time(), Qt::UTC).toSecsSinceEpoch());
            QTRY_COMPARE_WITH_TIMEOUT(markedAt().value_or(0), seconds, kReadMs);
        }
    }

    // A file that is no archive: one line says why, and the chart goes on with the load.
    void anArchiveThatCannotBeOpenedIsToldAndTheLoadStays() {
        OpenWith({SamplePass()});
        QFile file(ArchivePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        OpenChart();
        const int loaded = chart_->Plot().GraphOf(kBattery1Volt)->dataCount();
        QVERIFY(loaded > 0);
        Controls().SourceBox().setCurrentIndex(kArchiveIndex);
        QTRY_COMPARE_WITH_TIMEOUT(Controls().SourceBox().currentIndex(), 0, kReadMs);
        const QString told = Controls().StatusLabel().text();
        QVERIFY2(told.startsWith(QStringLiteral("The archive cannot be read: ")) && !told.contains(QLatin1Char('\n')),
                 qPrintable(told));
        QTRY_COMPARE(chart_->Plot().GraphOf(kBattery1Volt)->dataCount(), loaded);
        QVERIFY(chart_->XAxisBox().isEnabled());
    }

    // A newer request cancels an older one: only the last is answered.
    void aNewerRequestCancelsAnOlderOne() {
        MakeArchive(3000);
        ui::ArchiveChartFetcher fetcher(ArchiveAccess{ArchivePath().toStdString(), {}}, nullptr);
        QSignalSpy fetched(&fetcher, &ui::ArchiveChartFetcher::fetched);
        ArchiveChartQuery older{{kBattery1Volt}, {ChartArchiveRange::Kind::SinceLaunch, 0, 0}, std::nullopt, 100};
        ArchiveChartQuery newer = older;
        newer.columns = 5000;
        fetcher.Fetch(older);
        fetcher.Fetch(newer);
        QVERIFY(fetcher.Busy());
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, kReadMs);
        QVERIFY(!fetcher.Busy());
        // Long enough for an older answer to arrive, were one sent.
        QTest::qWait(300);
        QCOMPARE(fetched.size(), 1);
        const auto level = fetched.first().first().value<std::shared_ptr<const ArchiveChartLevel>>();
        QCOMPARE(level->query.columns, 5000);
        QCOMPARE(level->records.size(), std::size_t{3000});

        fetcher.Fetch(older);
        fetcher.Cancel();
        QTest::qWait(300);
        QCOMPARE(fetched.size(), 1);
    }

    // During a live pass the archive chart follows the records the archive
    // gains: told that the document appended records, it reads anew.
    void theArchiveChartFollowsLiveRecords() {
        MakeArchive(50);
        OpenChart();
        ShowWholeArchive();
        QTRY_COMPARE_WITH_TIMEOUT(RecordPointsIn(Model().AllKeysRange()), std::size_t{50}, kReadMs);
        {
            ArchiveResult opened;
            auto archive = OpenMissionArchive(ArchivePath().toStdString(), opened);
            QVERIFY(archive != nullptr);
            std::vector<ArchiveFrame> frames;
            for (std::uint32_t i = 50; i < 60; ++i) frames.push_back(Frame(i, startMs_ + i * 1000));
            AddCounts counts;
            QVERIFY(archive->Add(frames, counts).Ok());
        }
        TelemetryDocument& document = window_->Document();
        for (int i = 0; i < 10; ++i) *document.Workspace().Store.Append() = TelemetryRecord{};
        document.NoteRecordsAppended(document.Records().RecordCount() - 9, document.Records().RecordCount());
        QTRY_COMPARE_WITH_TIMEOUT(RecordPointsIn(Model().AllKeysRange()), std::size_t{60}, kReadMs);
        QCOMPARE(Model().Series().keys.back(), StartSeconds() + 59);
    }

    // A read that takes long shows that it is working after 0.3 s, with a
    // Cancel that stops waiting for it; the window answers meanwhile. The
    // archive is held by another connection in exclusive mode, so the
    // chart's read waits until it lets go.
    void aLongReadShowsItIsWorkingAndCanBeCancelled() {
        MakeArchive(50);
        sqlite3* holder = nullptr;
        QCOMPARE(sqlite3_open(ArchivePath().toUtf8().constData(), &holder), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM record_blocks;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        OpenChart();
        QElapsedTimer clock;
        clock.start();
        Controls().SourceBox().setCurrentIndex(kArchiveIndex);
        QVERIFY(!Controls().WorkingLabel().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(Controls().WorkingLabel().isVisible(), 5000);
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY(Controls().CancelButton().isVisible());
        Controls().CancelButton().click();
        QVERIFY(!Controls().WorkingLabel().isVisible());
        QCOMPARE(Controls().StatusLabel().text(), QStringLiteral("Reading cancelled: the chart shows what had been read"));
        QVERIFY(chart_->ShowsArchive());
        sqlite3_close(holder);
        // Asked again, the read goes through now.
        chart_->Plot().Model().ResetView();
        Controls().RangeBox().setCurrentIndex(kSinceLaunchIndex);
        QTRY_COMPARE_WITH_TIMEOUT(RecordPointsIn(Model().AllKeysRange()), std::size_t{50}, kReadMs);
    }

    // "last 7 days" is saved with the setup and read back as the range shown.
    void aSetupKeepsARelativeArchiveRange() {
        MakeArchive(50);
        OpenChart();
        Controls().SourceBox().setCurrentIndex(kArchiveIndex);
        Controls().RangeBox().setCurrentIndex(2);
        QTRY_VERIFY_WITH_TIMEOUT(!Model().Series().keys.empty(), kReadMs);
        dialogs_.setupPath = QString::fromStdString(folder_->File("setup.json"));
        chart_->SaveSetup();
        QFile saved(*dialogs_.setupPath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().endsWith("\"archive_range\": \"last 7 days\"\n}\n"));

        Controls().SourceBox().setCurrentIndex(0);
        QVERIFY(!chart_->ShowsArchive());
        Controls().RangeBox().setCurrentIndex(0);
        chart_->LoadSetup();
        QVERIFY(chart_->ShowsArchive());
        QCOMPARE(Controls().SourceBox().currentIndex(), kArchiveIndex);
        QCOMPARE(Controls().RangeBox().currentText(), QStringLiteral("last 7 days"));
        QTRY_COMPARE_WITH_TIMEOUT(RecordPointsIn(Model().AllKeysRange()), std::size_t{50}, kReadMs);
    }
};

int RunArchiveChartTest(int argc, char** argv) {
    ArchiveChartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ArchiveChartTest.moc"
