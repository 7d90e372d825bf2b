/*
 * Tests ui::TelemetryDocument both on its own and inside the window fixture. SignalLog turns the
 * document's reset, appended, channel and shown signals into text lines, so each test can compare
 * their exact order. AppendRecords writes directly into the workspace store; the signals come only
 * when the test then calls NoteRecordsAppended, FollowPass, BeginNewLoad or a window action. The
 * window tests check that the counter, scroll bar, values and chart follow what the document tells
 * them. The suite is run through RunTelemetryDocumentTest rather than its own main.
 */
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "ui/ChannelChart.h"
#include "telemetry/FrameDump.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::KissEncode;
using pelorin::synth::TelemetryFrame;
using pelorin::test::TelemetryFrameWith;

namespace {

// The document's signals as text, in the order they came.
class SignalLog {
public:
    explicit SignalLog(ui::TelemetryDocument& document) {
        using Document = ui::TelemetryDocument;
        // Every connection uses receiver_ as its context, so Qt cuts the connections when the log
        // is destroyed, even if the document lives on.
        QObject::connect(&document, &Document::recordsReset, &receiver_, [this] { lines << QStringLiteral("reset"); });
        QObject::connect(&document, &Document::recordsAppended, &receiver_, [this](int first, int last) {
            lines << QStringLiteral("appended %1-%2").arg(first).arg(last);
        });
        QObject::connect(&document, &Document::selectedChannelChanged, &receiver_,
                         [this](int channel) { lines << QStringLiteral("channel %1").arg(channel); });
        QObject::connect(&document, &Document::shownRecordChanged, &receiver_,
                         [this](int position) { lines << QStringLiteral("shown %1").arg(position); });
    }

    // Filled in the order the signals arrive, for example "appended 1-2" followed by "shown 1".
    QStringList lines;

private:
    QObject receiver_;
};

// Adds records to the store as a reader would, stamped one minute apart.
void AppendRecords(ui::TelemetryDocument& document, int count) {
    for (int i = 0; i < count; ++i) {
        TelemetryRecord* record = document.Workspace().Store.Append();
        // Minutes count up from 20: record 0 is stamped "2016-04-21 10:20:00" and record 1
        // "10:21:00"; the stamps keep this form only for counts up to 10.
        record->Timestamp = "2016-04-21 10:2" + std::to_string(i) + ":00";
        // The values are cleared before channel 6 is set, so the first record carries 5.0, which
        // the window shows as "5.00".
        record->Values = {};
        record->Values[6] = 5.0 + i;
    }
}

}  // namespace

class TelemetryDocumentTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // A pass decoded into a workspace of its own is followed record by
    // record at the same positions, with its dump and last frame, also
    // when a frame gave no record.
    void followsAPassDecodedElsewhere() {
        ui::TelemetryDocument pass;
        ui::TelemetryDocument document;
        AppendRecords(document, 5);
        document.Workspace().Shared.DumpText = "earlier load\r\n";
        document.BeginNewLoad({});
        // With the document live, the log expects the shown record to move to the last record of
        // each followed range, giving "shown 2" and then "shown 3".
        document.SetLive(true);
        SignalLog log(document);
        AppendRecords(pass, 2);
        pass.Workspace().Shared.DumpText = "first\r\nsecond\r\n";
        pass.Workspace().Shared.FrameText = "PELORIN-1 ";
        // The last two arguments are the first and last positions to copy from the pass's store,
        // here records 1 to 2.
        document.FollowPass(pass.Workspace(), 1, 2);
        AppendRecords(pass, 1);
        // Two dump lines are added for only one new record: the "short" frame gave no record, yet
        // its line must still reach the document's dump.
        pass.Workspace().Shared.DumpText += "third\r\nshort\r\n";
        document.FollowPass(pass.Workspace(), 3, 3);
        // A range whose first position is past its last adds no signal, as the log's four lines
        // show.
        document.FollowPass(pass.Workspace(), 1, 0);
        QCOMPARE(log.lines, QStringList({QStringLiteral("appended 1-2"), QStringLiteral("shown 2"),
                                         QStringLiteral("appended 3-3"), QStringLiteral("shown 3")}));
        QCOMPARE(document.Records().RecordCount(), 3);
        for (int position = 1; position <= 3; ++position) {
            QCOMPARE(document.Records().At(position).Timestamp, pass.Records().At(position).Timestamp);
            QVERIFY(document.Records().At(position).Values == pass.Records().At(position).Values);
        }
        QCOMPARE(document.Workspace().Shared.DumpText, pass.Workspace().Shared.DumpText);
        QCOMPARE(document.Workspace().Shared.FrameText, std::string("PELORIN-1 "));
    }

    // Past the dump's limit the pass's last line counts the frames left
    // out and is rewritten as they come: the window's dump follows it.
    void followsAPassWhoseDumpIsFull() {
        ui::TelemetryDocument pass;
        ui::TelemetryDocument document;
        document.BeginNewLoad({});
        SharedState& passShared = pass.Workspace().Shared;
        // Long lines fill the dump quickly; the loop stops once the pass counts two frames left
        // out.
        const std::string line(1022, 'A');
        int frames = 0;
        AppendRecords(pass, 1);
        while (passShared.DumpFramesLeftOut < 2) {
            AppendToDump(passShared, line, true);
            // Every 4000 frames the document follows with an empty range, so it also follows the
            // dump while the dump is still growing.
            if (++frames % 4000 == 0) document.FollowPass(pass.Workspace(), 1, 0);
        }
        document.FollowPass(pass.Workspace(), 1, 1);
        QCOMPARE(document.Workspace().Shared.DumpText, passShared.DumpText);
        // Three more frames raise the left-out count from 2 to 5; the pass rewrites its last line,
        // and the document must copy that rewrite after an empty-range follow.
        for (int more = 0; more < 3; ++more) AppendToDump(passShared, line, true);
        document.FollowPass(pass.Workspace(), 1, 0);
        QCOMPARE(document.Workspace().Shared.DumpText, passShared.DumpText);
        QVERIFY(document.Workspace().Shared.DumpText.ends_with(DumpLeftOutLine(5, true)));
        QCOMPARE(document.Workspace().Shared.DumpFramesLeftOut, std::int64_t{5});
    }

    void newLoadEmptiesTheStoreAndKeepsTheShownPosition() {
        ui::TelemetryDocument document;
        AppendRecords(document, 3);
        document.NoteRecordsAppended(1, 3);
        document.ShowRecord(2);
        SignalLog log(document);
        document.BeginNewLoad({QStringLiteral("/captures/a.kss"), QStringLiteral("/captures/b.kss")});
        QCOMPARE(log.lines, QStringList{QStringLiteral("reset")});
        QCOMPARE(document.Records().RecordCount(), 0);
        QCOMPARE(document.LoadedFiles(), (QStringList{QStringLiteral("/captures/a.kss"), QStringLiteral("/captures/b.kss")}));
        // The shown position 2 survives the empty store, although HoldsRecord(2) is now false, so
        // a new load can return to it.
        QCOMPARE(document.ShownRecord(), 2);
        QVERIFY(!document.HoldsRecord(2));
    }

    void shownRecordStaysWithinTheStore_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("shown");
        // Out-of-range requests are clamped: 7 becomes 3, while 0 and -5 become 1. In the empty
        // store, asking for 1 gives 0. Each row expects exactly one "shown" line, even when the
        // position does not move.
        QTest::newRow("within") << 3 << 2 << 2;
        QTest::newRow("last") << 3 << 3 << 3;
        QTest::newRow("beyond the last") << 3 << 7 << 3;
        QTest::newRow("before the first") << 3 << 0 << 1;
        QTest::newRow("negative") << 3 << -5 << 1;
        QTest::newRow("empty store") << 0 << 1 << 0;
    }
    void shownRecordStaysWithinTheStore() {
        QFETCH(int, records);
        QFETCH(int, asked);
        QFETCH(int, shown);
        ui::TelemetryDocument document;
        AppendRecords(document, records);
        SignalLog log(document);
        document.ShowRecord(asked);
        QCOMPARE(document.ShownRecord(), shown);
        QCOMPARE(log.lines, QStringList{QStringLiteral("shown %1").arg(shown)});
    }

    void everySelectionIsToldOnce_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("valid");
        // Channels 0 to 62 are accepted; -1 and 63 leave channel 5 selected with no signal, while
        // selecting 5 again still signals once.
        QTest::newRow("first") << 0 << true;
        QTest::newRow("last") << 62 << true;
        QTest::newRow("already selected") << 5 << true;
        QTest::newRow("below") << -1 << false;
        QTest::newRow("beyond") << 63 << false;
    }
    void everySelectionIsToldOnce() {
        QFETCH(int, channel);
        QFETCH(bool, valid);
        ui::TelemetryDocument document;
        document.SelectChannel(5);
        QSignalSpy selected(&document, &ui::TelemetryDocument::selectedChannelChanged);
        document.SelectChannel(channel);
        QCOMPARE(document.SelectedChannel(), valid ? channel : 5);
        QCOMPARE(selected.size(), valid ? 1 : 0);
        if (valid) QCOMPARE(selected.at(0).at(0).toInt(), channel);
    }

    void appendedRecordsAreToldAndGiveAnEmptyViewItsFirstRecord() {
        ui::TelemetryDocument document;
        // On an empty document, asking for record 1 leaves the shown position at 0.
        document.ShowRecord(1);
        QCOMPARE(document.ShownRecord(), 0);
        SignalLog log(document);
        AppendRecords(document, 2);
        document.NoteRecordsAppended(1, 2);
        QCOMPARE(log.lines, (QStringList{QStringLiteral("appended 1-2"), QStringLiteral("shown 1")}));
        // A record already shown stays; an empty range tells nothing.
        AppendRecords(document, 1);
        document.NoteRecordsAppended(3, 3);
        // First 4, last 3 is an empty range; it adds no line, and the shown record stays 1.
        document.NoteRecordsAppended(4, 3);
        QCOMPARE(log.lines.mid(2), QStringList{QStringLiteral("appended 3-3")});
        QCOMPARE(document.ShownRecord(), 1);
    }

    void statusTellsWhichEndOfItMatters() {
        ui::TelemetryDocument document;
        QSignalSpy told(&document, &ui::TelemetryDocument::statusChanged);
        document.TellStatus(QStringLiteral("/captures/a.kss"));
        document.TellSummary(QStringLiteral("3 records loaded"));
        QCOMPARE(told.size(), 2);
        // The second value is false for TellStatus and true for TellSummary; StatusText returns
        // the latest text.
        QCOMPARE(told.at(0), (QVariantList{QStringLiteral("/captures/a.kss"), false}));
        QCOMPARE(told.at(1), (QVariantList{QStringLiteral("3 records loaded"), true}));
        QCOMPARE(document.StatusText(), QStringLiteral("3 records loaded"));
    }

    // What a load tells, file by file: records, the channel chosen for a
    // capture, the record at the scroll position.
    void loadTellsTheResetFirstThenEachFile_data() {
        QTest::addColumn<QStringList>("captures");
        QTest::addColumn<QStringList>("told");
        // Each file's lines end with "channel 6" and a "shown" line. A capture that yields no
        // record gives no "appended" line and shows 0.
        QTest::newRow("one capture") << QStringList{QStringLiteral("three.kss")}
                                     << QStringList{QStringLiteral("reset"), QStringLiteral("appended 1-3"),
                                                    QStringLiteral("channel 6"), QStringLiteral("shown 1")};
        QTest::newRow("two captures") << QStringList{QStringLiteral("three.kss"), QStringLiteral("one.kss")}
                                      << QStringList{QStringLiteral("reset"), QStringLiteral("appended 1-1"),
                                                     QStringLiteral("channel 6"), QStringLiteral("shown 1"),
                                                     QStringLiteral("appended 2-4"), QStringLiteral("channel 6"),
                                                     QStringLiteral("shown 1")};
        QTest::newRow("no record") << QStringList{QStringLiteral("foreign.kss")}
                                   << QStringList{QStringLiteral("reset"), QStringLiteral("channel 6"),
                                                  QStringLiteral("shown 0")};
    }
    void loadTellsTheResetFirstThenEachFile() {
        QFETCH(QStringList, captures);
        QFETCH(QStringList, told);
        OpenWindow();
        QStringList paths;
        for (const QString& capture : captures) {
            if (capture == QStringLiteral("three.kss")) paths << ThreeRecordCapture();
            if (capture == QStringLiteral("one.kss")) paths << Capture("one.kss", KissEncode(TelemetryFrameWith(1, 0, 1)));
            if (capture == QStringLiteral("foreign.kss")) {
                // A frame built with "QL1ABC" gives no record, as the "no record" row expects.
                paths << Capture("foreign.kss", KissEncode(TelemetryFrame().Build("QL1ABC")));
            }
        }
        // The log is attached after OpenWindow, so only the signals from the load itself are
        // captured.
        SignalLog log(window_->Document());
        OpenWith(paths);
        QCOMPARE(log.lines, told);
    }

    void newLoadShowsTheRecordTheUserSteppedTo() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        // Stepping to record 2 before reloading the same capture: the new load must show record 2
        // again, whose channel 3 reads "DETUMB".
        Scroll()->setValue(2);
        SignalLog log(window_->Document());
        OpenWith({ThreeRecordCapture()});
        QCOMPARE(log.lines.last(), QStringLiteral("shown 2"));
        QCOMPARE(Counter(), QStringLiteral("#2 / 3"));
        QCOMPARE(Value(3), QStringLiteral("DETUMB"));
    }

    void steppingAndClickingTellOnce() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        SignalLog log(window_->Document());
        Scroll()->setValue(3);
        QCOMPARE(log.lines, QStringList{QStringLiteral("shown 3")});
        QCOMPARE(window_->Document().ShownRecord(), 3);
        Child<QRadioButton>(QStringLiteral("Option1_19"))->click();
        // Clicking the same channel twice is told twice, matching the "already selected" row of
        // everySelectionIsToldOnce.
        Child<QRadioButton>(QStringLiteral("Option1_19"))->click();
        QCOMPARE(log.lines.mid(1), (QStringList{QStringLiteral("channel 19"), QStringLiteral("channel 19")}));
        QCOMPARE(Counter(), QStringLiteral("#3 / 3"));
    }

    // As a live link adds records: the counter and the chart's rows at once,
    // the chart drawn once the window's events are handled.
    void recordsAddedLaterReachTheViews() {
        OpenWindow();
        OpenWith({Capture("foreign.kss", KissEncode(TelemetryFrame().Build("QL1ABC")))});
        // The foreign capture leaves the store empty, so the counter reads "#0 / 0" before any
        // records are added.
        QCOMPARE(Counter(), QStringLiteral("#0 / 0"));
        ui::TelemetryDocument& document = window_->Document();
        AppendRecords(document, 2);
        document.NoteRecordsAppended(1, 2);
        QCOMPARE(Counter(), QStringLiteral("#1 / 2"));
        QCOMPARE(Scroll()->maximum(), 2);
        QCOMPARE(Stamp(), QStringLiteral("2016-04-21 10:20:00"));
        QCOMPARE(Value(6), QStringLiteral("5.00"));
        // The spy is made after NoteRecordsAppended. The counter and the chart's rows update at
        // once, but the chart is redrawn only once processEvents handles the queued events.
        QSignalSpy drawn(&window_->Chart(), &QCustomPlot::afterReplot);
        QCOMPARE(drawn.count(), 0);
        QCOMPARE(window_->Chart().RowCount(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(drawn.count(), 1);
        // Row 2 is the second appended record, stamped 10:21:00 by AppendRecords.
        QCOMPARE(window_->Chart().RowLabel(2), QStringLiteral("10:21:00"));
    }
};

int RunTelemetryDocumentTest(int argc, char** argv) {
    // No application object is created here, so the caller must already have one; the return value
    // is qExec's result.
    TelemetryDocumentTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TelemetryDocumentTest.moc"
