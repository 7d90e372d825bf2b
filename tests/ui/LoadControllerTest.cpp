/*
 * Drives the main window's loading paths through the test fixture: opening captures through
 * scripted dialog answers, dropping URLs, the server-log command and direct calls to LoadCaptures.
 * init and cleanup give each slot a fresh window and folder. A test opens the window, writes
 * captures into the folder, loads them and checks the record store, counter, value boxes, status
 * line, its tooltip and the load details text. Several tests connect to the document's
 * statusChanged signal to act in the middle of a load, because a status naming each file comes
 * before that file is read while events are still handled.
 */
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <clocale>
#include <filesystem>

#include "telemetry/FrameDump.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "ui/ChannelChart.h"
#include "ui/LoadController.h"
#include "ui/LocalPath.h"
#include "ui/QtUserDialogs.h"
#include "telemetry/TextHelpers.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::Bytes;
using pelorin::synth::KissEncode;
using pelorin::synth::TelemetryFrame;
using pelorin::synth::TimestampFrame;
using pelorin::test::TelemetryFrameWith;

// window_, folder_ and dialog_ and helpers such as Child, Trigger, OpenWith, Capture and Status
// come from the fixture; Q_OBJECT lets QtTest find and run the private slots below.
class LoadControllerTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    // "Open Serverlog" is disabled in the menu; the command behind it works.
    void TriggerServerLog() const {
        // QAction::trigger does nothing on a disabled action, so the action is enabled only around
        // the trigger and then disabled again, leaving the menu as the user sees it;
        // disabledServerLogCommandAsksNothing relies on the plain Trigger doing nothing.
        auto* action = Child<QAction>(QStringLiteral("MnuOpenServerLog"));
        action->setEnabled(true);
        action->trigger();
        action->setEnabled(false);
    }
    // Drags the URLs over the window; true when it would take them.
    bool DragOver(const QMimeData& data) const {
        // sendEvent runs the window's drag-enter handler synchronously, so the event's accepted
        // flag after the call is the window's answer; a drop event starts out ignored, so false
        // means the handler refused it.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &enter);
        return enter.isAccepted();
    }
    // The status line; its text is the short summary and its tooltip holds the whole story of a
    // load.
    QLineEdit* StatusLine() const { return Child<QLineEdit>(QStringLiteral("Text4")); }
    // The text that MnuLoadDetails fills with one line per file of the last load.
    QString LoadDetails() const { return Child<QPlainTextEdit>(QStringLiteral("LoadDetailsText"))->toPlainText(); }
    // Sent without a drag-enter first, so a window that still takes a drop it would have refused
    // shows up in aSecondLoadIsRefusedWhileOneRuns.
    void Drop(const QMimeData& data) const {
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &drop);
    }

private slots:
    // Each slot starts from a fresh window and ends with it torn down, so no load, setting or
    // dialog answer leaks between tests.
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // The open dialog's first filter shows every kind of file the program
    // reads: server logs, network exports and hex lines beside captures.
    void theOpenDialogShowsEveryKindOfFileTheProgramReads() {
        QString chosenFilter;
        // A zero-delay timer fires once the modal dialog's own event loop runs; it reads the
        // filter selected by default and rejects the dialog. If the active modal widget is not a
        // QFileDialog, chosenFilter stays empty and every match below fails.
        QTimer::singleShot(0, [&chosenFilter] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            chosenFilter = dialog->selectedNameFilter();
            dialog->reject();
        });
        ui::QtUserDialogs dialogs(QString::fromStdString(folder_->File("dialogs.ini")),
                                  QString::fromStdString(folder_->Path().string()));
        // A rejected dialog gives no choice, so ChooseCaptures returns an empty optional.
        QVERIFY(!dialogs.ChooseCaptures(nullptr).has_value());
        // Takes the patterns between the first '(' and the last ')'. For "All (*.a *.b)", open is
        // 4 and the ')' is at 12, so mid(5, 12 - 4 - 1 = 7) gives "*.a *.b", split into two
        // patterns.
        const qsizetype open = chosenFilter.indexOf(QLatin1Char('('));
        const QStringList patterns =
            chosenFilter.mid(open + 1, chosenFilter.lastIndexOf(QLatin1Char(')')) - open - 1).split(QLatin1Char(' '));
        for (const QString& name : {QStringLiteral("pass.kss"), QStringLiteral("pelorin-server.log"),
                                    QStringLiteral("export.csv"), QStringLiteral("frames.json"),
                                    QStringLiteral("frames.jsonl"), QStringLiteral("frames.txt")}) {
            // QDir::match is true when the name matches any pattern; the message names the file
            // the filter would hide.
            QVERIFY2(QDir::match(patterns, name), qPrintable(chosenFilter + QStringLiteral(" hides ") + name));
        }
    }

    void readsChosenFilesInCaseInsensitiveOrder() {
        OpenWindow();
        // Each file holds one frame whose battery value is the third argument, so the store's
        // order shows the order the files were read in.
        const QString b = Capture("b.kss", KissEncode(TelemetryFrameWith(1, 0, 2)));
        const QString a = Capture("A.kss", KissEncode(TelemetryFrameWith(1, 0, 1)));
        const QString c = Capture("c.kss", KissEncode(TelemetryFrameWith(1, 0, 3)));
        // Chosen as b, c, A; read case-insensitively as A, b, c.
        OpenWith({b, c, a});
        const RecordStore& store = window_->Document().Workspace().Store;
        QCOMPARE(store.RecordCount(), 3);
        // The battery channel reads 9.773327188 - 0.03804 × battery here: record 1 is A's battery
        // 1 and record 3 is c's battery 3, so a case-sensitive order (A before b and c anyway) or
        // the chosen order (b first) would give other values.
        QCOMPARE(store.At(1).Values[6], 9.773327188 - 0.03804);
        QCOMPARE(store.At(3).Values[6], 9.773327188 - 3 * 0.03804);
        // The current input is the last file read, c, not the last one chosen, A.
        QCOMPARE(window_->Document().Workspace().Shared.CurrentInputPath, c.toStdString());
    }

    void emptyLoadShowsNoOlderRecord() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        // This capture's only frame is from another callsign, so the second load gives no record;
        // the window must clear what the three-record load showed.
        OpenWith({Capture("foreign.kss", KissEncode(TelemetryFrame().Build("QL1ABC")))});
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 0);
        QCOMPARE(Counter(), QStringLiteral("#0 / 0"));
        QCOMPARE(Value(6), QString());
        QCOMPARE(Value(3), QString());
        QCOMPARE(Child<QLabel>(QStringLiteral("Label3"))->text(), QString());
        QCOMPARE(window_->Chart().RowCount(), 0);
        // The summary counts one file in the singular.
        QVERIFY(Status().startsWith(QStringLiteral("0 records loaded from 1 file")));
    }

    void cancelChangesNothing() {
        OpenWindow();
        // No answer is queued, so the dialog is asked once and answers nothing: no record and not
        // even a packet log file.
        Trigger(QStringLiteral("MenuFileOpen"));
        QCOMPARE(dialog_->captureQuestions, 1);
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 0);
        QVERIFY(!QFile::exists(window_->PacketLogPath()));
        OpenWith({ThreeRecordCapture()});
        Scroll()->setValue(2);
        // Text typed into a value box must survive a cancelled open, showing the window is not
        // redrawn from the store.
        Child<QLineEdit>(QStringLiteral("Text1_6"))->setText(QStringLiteral("typed"));
        const qint64 packetLogSize = QFileInfo(window_->PacketLogPath()).size();
        QVERIFY(packetLogSize > 0);
        const QString status = Status();

        Trigger(QStringLiteral("MenuFileOpen"));
        // OpenWith asked once and this second cancelled open asked once more, three in all; the
        // packet log, store, counter and status stay as they were.
        QCOMPARE(dialog_->captureQuestions, 3);
        QCOMPARE(QFileInfo(window_->PacketLogPath()).size(), packetLogSize);
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 3);
        QCOMPARE(Value(6), QStringLiteral("typed"));
        QCOMPARE(Value(3), QStringLiteral("DETUMB"));
        QCOMPARE(Counter(), QStringLiteral("#2 / 3"));
        QCOMPARE(Status(), status);
        // The exports still belong to the capture loaded before.
        Child<QAction>(QStringLiteral("WriteCSVFile"))->trigger();
        QCOMPARE(Status(), QString::fromStdString(folder_->File("three.csv")) + QStringLiteral(" has been written"));
    }

    void newLoadKeepsNoStampOrDumpOfTheLoadBefore() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        Child<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
        // The dump shows two lines per record, header and hex, six for the three records.
        QCOMPARE(DumpShown().count(QLatin1Char('\n')), 6);
        // The first record of this capture has no stamp before it.
        const QString unstamped = Capture("unstamped.kss", test::Join({KissEncode(TelemetryFrameWith(1, 0, 200)),
                                                                 KissEncode(TimestampFrame("2016-04-22 08:00:00")),
                                                                 KissEncode(TelemetryFrameWith(1, 0, 201))}));
        // The first telemetry frame here comes before any time stamp, so it must get no stamp at
        // all rather than the last stamp of the load before.
        OpenWith({unstamped});
        const RecordStore& store = window_->Document().Workspace().Store;
        QCOMPARE(store.RecordCount(), 2);
        QCOMPARE(store.At(1).Timestamp, std::string());
        QCOMPARE(store.At(2).Timestamp, std::string("2016-04-22 08:00:00"));
        QCOMPARE(Child<QLabel>(QStringLiteral("Label3"))->text(), QString());
        // Two records, two lines each.
        QCOMPARE(DumpShown().count(QLatin1Char('\n')), 4);
        QVERIFY(DumpShown().startsWith(QStringLiteral("Record 1, no time\n")));
        // The same dump as this capture read on its own.
        const std::string alone = DumpTextWithMarks(test::LoadFiles({unstamped.toStdString()}, "kiss").Shared());
        QCOMPARE(DumpShown(), QString::fromLatin1(alone).remove(QLatin1Char('\r')));
    }

    void dumpHoldsEveryFileOfTheLoad() {
        OpenWindow();
        // The built frame's first byte is dropped before it goes into the server log line as hex.
        Bytes logged = TelemetryFrame().Byte(11, 2).Build("QQ0AB");
        logged.erase(logged.begin());
        const QString log = QString::fromStdString(
            folder_->Write("b-server.log", "2016-04-21 10:20:30 " + synth::ServerLogHex(logged) + "\n"));
        // The capture's name sorts first, so its record is record 1 and the log's is record 2.
        OpenWith({Capture("a-pass.kss", KissEncode(TelemetryFrameWith(1, 0, 1))), log});
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 2);
        Child<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
        const QStringList lines = DumpShown().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Two records from two kinds of file, each with a header line and a hex line; the hex
        // lines start with bytes that differ by file kind.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[1].startsWith(QStringLiteral("00 A2 ")));
        QCOMPARE(lines[2], QStringLiteral("Record 2, 2016-04-21 10:20:30"));
        QVERIFY(lines[3].startsWith(QStringLiteral("C0 A2 ")));
    }

    void exportsOfTheLoadGiveOneRecordAFrameInTimeOrder() {
        OpenWindow();
        // Hex of the frame without its first byte, as the network export lines below carry it.
        const auto hex = [](const Bytes& frame) {
            std::string text;
            for (std::size_t i = 1; i < frame.size(); ++i) text += HexByte(frame[i]);
            return text;
        };
        const Bytes early = TelemetryFrameWith(1, 0, 1);
        const Bytes late = TelemetryFrameWith(1, 0, 2);
        // north.csv lists the late frame first and the early one at 10:30:05 from A; south.csv has
        // the same early frame at 10:30:00 from B.
        const QString north = QString::fromStdString(folder_->Write(
            "north.csv", "2026-04-21 10:31:00|" + hex(late) + "||A\n2026-04-21 10:30:05|" + hex(early) + "||A\n"));
        const QString south =
            QString::fromStdString(folder_->Write("south.csv", "2026-04-21 10:30:00|" + hex(early) + "||B\n"));
        OpenWith({north, south});
        const RecordStore& store = window_->Document().Workspace().Store;
        // The early frame heard twice becomes one record with the earlier time and both sources in
        // time order, "B; A"; records are ordered by time, not by file or line.
        QCOMPARE(store.RecordCount(), 2);
        QCOMPARE(store.At(1).Timestamp, std::string("2026-04-21 10:30:00"));
        QCOMPARE(store.At(1).Source, std::string("B; A"));
        QCOMPARE(store.At(2).Timestamp, std::string("2026-04-21 10:31:00"));
        // After a load the window shows record 1, as the counter tells.
        QCOMPARE(Counter(), QStringLiteral("#1 / 2"));
        QVERIFY2(Status().startsWith(QStringLiteral("2 records loaded from 2 files")), qPrintable(Status()));
    }

    void unreadableFileIsToldInTheStatusLine() {
        OpenWindow();
        const QString missing = QString::fromStdString(folder_->File("gone.kss"));
        // A missing file does not stop the load: the three records of the other file are kept.
        OpenWith({missing, ThreeRecordCapture()});
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 3);
        // The summary counts files read out of files chosen; the reason is only in the tooltip and
        // the details.
        QCOMPARE(Status(), QStringLiteral("3 records from 1 of 2 files; 1 file could not be read"));
        const QString whole = StatusLine()->toolTip();
        QVERIFY2(whole.contains(QStringLiteral("could not read ") + missing + QStringLiteral(" (No such file")),
                 qPrintable(whole));
        Trigger(QStringLiteral("MnuLoadDetails"));
        const QString details = LoadDetails();
        QVERIFY2(details.contains(missing + QStringLiteral(": could not be read: No such file")), qPrintable(details));
        // The details give each file's counts; the three-record capture has five frames, two of
        // them time stamps.
        QVERIFY2(details.contains(QStringLiteral("three.kss: 5 frames, 3 telemetry records, 2 time stamps")),
                 qPrintable(details));
    }

    // The system's words for an error stand in English sentences: in English,
    // whatever language the user's locale speaks.
    void systemErrorsAreToldInEnglishInAGermanLocale() {
        // setlocale returns a pointer to a string a later call may overwrite, so the current
        // message locale is copied before it is changed.
        const QByteArray before = std::setlocale(LC_MESSAGES, nullptr);
        if (std::setlocale(LC_MESSAGES, "de_DE.UTF-8") == nullptr) QSKIP("no de_DE.UTF-8 locale on this machine");
        OpenWindow();
        const QString missing = QString::fromStdString(folder_->File("gone.kss"));
        OpenWith({missing, ThreeRecordCapture()});
        // The locale is put back before any check, so a failing check cannot leave the process in
        // German.
        std::setlocale(LC_MESSAGES, before.constData());
        const QString whole = StatusLine()->toolTip();
        QVERIFY2(whole.contains(missing + QStringLiteral(" (No such file or directory)")), qPrintable(whole));
        // No German word for file in the tooltip, so the system's text was not taken from the
        // German locale.
        QVERIFY2(!whole.contains(QStringLiteral("Datei")), qPrintable(whole));
    }

    void controlCharactersOfNamesAreShownEscapedInTheDetails() {
        OpenWindow();
        // The name holds an escape sequence and a carriage return; the details must show them as
        // \x1b and \x0d, never as raw control characters.
        const std::string name = "pass\x1b[2J\r.kss";
        const std::string capture = folder_->Write(name, KissEncode(TelemetryFrameWith(1, 0, 1)));
        // Loaded by path, without the dialog, through FromLocalPath.
        window_->Loads().LoadCaptures({ui::FromLocalPath(capture)});
        QCOMPARE(window_->Document().Records().RecordCount(), 1);
        Trigger(QStringLiteral("MnuLoadDetails"));
        const QString details = LoadDetails();
        QVERIFY2(details.contains(QStringLiteral("pass\\x1b[2J\\x0d.kss: 1 frame, 1 telemetry record")),
                 qPrintable(details));
        QVERIFY2(!details.contains(QChar(0x1B)) && !details.contains(QLatin1Char('\r')), qPrintable(details));
    }

    void statusLineShowsTheShortSummaryAndTheWholeStoryBehindIt_data() {
        QTest::addColumn<QByteArray>("capture");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("whole");
        // An empty second capture gives no frame and nothing passed over, so the summary and the
        // whole story are the same text.
        QTest::newRow("all read") << QByteArray() << QStringLiteral("3 records loaded from 2 files")
                                  << QStringLiteral("3 records loaded from 2 files");
        // A second capture with one frame the reader passes over as too short for an address; the
        // summary counts it, the tooltip says why.
        QTest::newRow("passed over") << QByteArray("\xC0\x00\x01\x02\x03\xC0", 6)
                                     << QStringLiteral("3 records loaded from 2 files; 1 frame passed over")
                                     << QStringLiteral("passed over: 1 frame too short for an address");
    }
    void statusLineShowsTheShortSummaryAndTheWholeStoryBehindIt() {
        QFETCH(QByteArray, capture);
        QFETCH(QString, summary);
        QFETCH(QString, whole);
        OpenWindow();
        const QString second = Capture("second.kss", Bytes(capture.begin(), capture.end()));
        OpenWith({ThreeRecordCapture(), second});
        QCOMPARE(Status(), summary);
        QVERIFY2(StatusLine()->toolTip().contains(whole), qPrintable(StatusLine()->toolTip()));
        QVERIFY(ShowsWhole(StatusLine()));
    }

    void aSecondLoadIsRefusedWhileOneRuns() {
        OpenWindow();
        const QString one = Capture("one.kss", KissEncode(TelemetryFrameWith(1, 0, 1)));
        const QString three = ThreeRecordCapture();
        const QString other = Capture("other.kss", KissEncode(TelemetryFrameWith(1, 0, 9)));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(other)});
        // Guards the hook so it acts only on the first status naming three.kss; the attempts
        // inside cause further status changes.
        bool tried = false;
        // The status line names the file about to be read while the window handles events.
        connect(&window_->Document(), &ui::TelemetryDocument::statusChanged, this, [&](const QString& text) {
            // Files are read in name order, one then three, so the status naming three comes while
            // the load is still running.
            if (text != three || tried) return;
            tried = true;
            QVERIFY(window_->Loads().IsLoading());
            QVERIFY(!Child<QAction>(QStringLiteral("MenuFileOpen"))->isEnabled());
            // The queued answer is never asked for because the open action is disabled:
            // captureQuestions stays 1. The direct LoadCaptures call and the drop are refused too,
            // so other.kss never joins the load.
            dialog_->captureAnswers.push_back({other});
            Trigger(QStringLiteral("MenuFileOpen"));
            window_->Loads().LoadCaptures({other});
            QVERIFY(!DragOver(data));
            Drop(data);
        });
        OpenWith({one, three});
        QVERIFY(tried);
        QCOMPARE(dialog_->captureQuestions, 1);
        // Only the two files of the running load are loaded: 1 + 3 = 4 records.
        QCOMPARE(window_->Document().LoadedFiles(), (QStringList{one, three}));
        QCOMPARE(window_->Document().Records().RecordCount(), 4);
        QCOMPARE(Status(), QStringLiteral("4 records loaded from 2 files"));
        QVERIFY(!window_->Loads().IsLoading());
        QVERIFY(Child<QAction>(QStringLiteral("MenuFileOpen"))->isEnabled());
        // Once the load ends, drags are taken again.
        QVERIFY(DragOver(data));
    }

    void escapeStopsTheLoadAfterTheFileBeingRead() {
        OpenWindow();
        // The window must be active for the key click to reach it.
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        const QString a = Capture("a.kss", KissEncode(TelemetryFrameWith(1, 0, 1)));
        const QString b = Capture("b.kss", KissEncode(TelemetryFrameWith(1, 0, 2)));
        const QString c = Capture("c.kss", KissEncode(TelemetryFrameWith(1, 0, 3)));
        QString progress;
        connect(&window_->Document(), &ui::TelemetryDocument::statusChanged, this, [&](const QString& text) {
            // Files are read as a, b, c; the hook acts once, when the status names b, after only a
            // has been read.
            if (text != b || !progress.isEmpty()) return;
            progress = Child<QProgressDialog>(QStringLiteral("LoadProgress"))->labelText();
            QTest::keyClick(window_.get(), Qt::Key_Escape);
        });
        OpenWith({c, b, a});
        // The progress label counts b as file 2 of 3 and a's size as the bytes read so far.
        QCOMPARE(progress, QStringLiteral("Reading file 2 of 3, %1 bytes read so far:\nb.kss").arg(QFileInfo(a).size()));
        // Escape before b is read leaves only a's record; b and c are counted as not read.
        QCOMPARE(window_->Document().Records().RecordCount(), 1);
        QCOMPARE(Counter(), QStringLiteral("#1 / 1"));
        QCOMPARE(Status(), QStringLiteral("1 record from 1 of 3 files; load cancelled, 2 files not read"));
        QVERIFY(!window_->Loads().IsLoading());
        // The next load reads everything again.
        OpenWith({a, b});
        QCOMPARE(window_->Document().Records().RecordCount(), 2);
    }

    void capturesThatAreNoRegularFilesAreToldAndTheLoadEnds() {
        OpenWindow();
        // The fixture's MakeFile makes a FIFO named fifo.kss in the folder.
        MakeFile(QStringLiteral("fifo"), "fifo.kss");
        const QString fifo = QString::fromStdString(folder_->File("fifo.kss"));
        // Opening a FIFO with no writer blocks and /dev/zero never ends, so the test getting past
        // this call shows both are refused before reading; each is named with its file type.
        OpenWith({fifo, QStringLiteral("/dev/zero"), ThreeRecordCapture()});
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 3);
        QCOMPARE(Status(), QStringLiteral("3 records from 1 of 3 files; 2 files could not be read"));
        const QString whole = StatusLine()->toolTip();
        QVERIFY2(whole.contains(fifo + QStringLiteral(" (not a regular file but a FIFO)")), qPrintable(whole));
        QVERIFY2(whole.contains(QStringLiteral("/dev/zero (not a regular file but a character device)")),
                 qPrintable(whole));
        QCOMPARE(Counter(), QStringLiteral("#1 / 3"));
    }

    void fileThatVanishesAfterTheChoiceIsTold() {
        OpenWindow();
        const QString vanishing = Capture("vanishing.kss", KissEncode(TelemetryFrameWith(1, 0, 1)));
        const QString kept = ThreeRecordCapture();
        // Runs after the dialog has answered and before reading, so the file is gone by the time
        // it is read.
        dialog_->afterChoice = [&] { QFile::remove(vanishing); };
        OpenWith({vanishing, kept});
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 3);
        QVERIFY2(StatusLine()->toolTip().contains(QStringLiteral("could not read ") + vanishing),
                 qPrintable(StatusLine()->toolTip()));
        QCOMPARE(Counter(), QStringLiteral("#1 / 3"));
    }

    void serverLogCommandReadsAndSelectsChannelNineteen() {
        OpenWindow();
        // Sets byte 25 of the frame; the command also selects channel 19, whose title the frame
        // box shows.
        Bytes frame = TelemetryFrame().Byte(25, 7).Build("QQ0AB");
        frame.erase(frame.begin());
        dialog_->serverLogAnswer = QString::fromStdString(
            folder_->Write("server.log", "2016-04-21 10:20:30 " + synth::ServerLogHex(frame) + "\r\n"));
        TriggerServerLog();
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 1);
        // The server-log command selects channel 19 as well as loading.
        QCOMPARE(window_->Document().SelectedChannel(), 19);
        QCOMPARE(Child<QGroupBox>(QStringLiteral("Frame1"))->title(), QStringLiteral("Panel +Y Curr (mA)"));
        QCOMPARE(Counter(), QStringLiteral("#1 / 1"));
        QCOMPARE(Child<QLabel>(QStringLiteral("Label3"))->text(), QStringLiteral("2016-04-21 10:20:30"));
        // A cancelled choice changes nothing.
        const QString status = Status();
        dialog_->serverLogAnswer.clear();
        TriggerServerLog();
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 1);
        QCOMPARE(Counter(), QStringLiteral("#1 / 1"));
        QCOMPARE(Child<QLabel>(QStringLiteral("Label3"))->text(), QStringLiteral("2016-04-21 10:20:30"));
        QCOMPARE(Status(), status);
    }

    void namesThatAreNotUtf8AreReadAndWrittenBeside_data() {
        QTest::addColumn<QByteArray>("name");
        // A Latin-1 byte, a cut UTF-8 sequence and a valid UTF-8 name; each must survive
        // FromLocalPath and LocalPath unchanged.
        QTest::newRow("Latin-1") << QByteArray("caf\xE9");
        QTest::newRow("cut sequence") << QByteArray("pass\xE2\x82");
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9");
    }
    void namesThatAreNotUtf8AreReadAndWrittenBeside() {
        QFETCH(QByteArray, name);
        OpenWindow();
        const std::string capture = folder_->Write(name.toStdString() + ".kss", KissEncode(TelemetryFrameWith(1, 0, 1)));
        window_->Loads().LoadCaptures({ui::FromLocalPath(capture)});
        QCOMPARE(window_->Document().Records().RecordCount(), 1);
        // The loaded name turns back into the very bytes of the file's path.
        QCOMPARE(ui::LocalPath(window_->Document().LoadedFiles().front()), capture);
        Trigger(QStringLiteral("WriteCSVFile"));
        // The CSV is written beside the capture with the same bytes in its name.
        QVERIFY(std::filesystem::exists(folder_->File(name.toStdString() + ".csv")));
    }

    void commandLineCapturesLoadAsIfChosen() {
        OpenWindow();
        window_->Loads().LoadCaptures({ThreeRecordCapture()});
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 3);
        QCOMPARE(Counter(), QStringLiteral("#1 / 3"));
        // Loading from a list of paths asks the user nothing.
        QCOMPARE(dialog_->captureQuestions, 0);
    }

    void disabledServerLogCommandAsksNothing() {
        OpenWindow();
        dialog_->serverLogAnswer = QString::fromStdString(folder_->Write("server.log", "2016-04-21 10:20:30 00\r\n"));
        // The plain Trigger leaves the action disabled, so neither the dialog answer nor the log
        // is used.
        Trigger(QStringLiteral("MnuOpenServerLog"));
        QVERIFY(window_->Document().LoadedFiles().isEmpty());
        // The first start's hint stays: nothing was done.
        QCOMPARE(Status(), QStringLiteral("Open a KISS capture with File / Open KISS File (Ctrl+O)"));
    }

    void statusLineNamesEachFileThenWhatTheLoadGave() {
        OpenWindow();
        const QString one = Capture("one.kss", KissEncode(TelemetryFrameWith(1, 0, 1)));
        const QString three = ThreeRecordCapture();
        // Each statusChanged carries the text and a flag, false while a file is named and true for
        // the load's summary.
        QSignalSpy told(&window_->Document(), &ui::TelemetryDocument::statusChanged);
        // Given as three, one but read as one, three: one status per file, then the summary, three
        // in all.
        OpenWith({three, one});
        QCOMPARE(told.size(), 3);
        QCOMPARE(told.at(0), (QVariantList{one, false}));
        QCOMPARE(told.at(1), (QVariantList{three, false}));
        QVERIFY2(told.at(2).at(0).toString().startsWith(QStringLiteral("4 records loaded from 2 files")),
                 qPrintable(told.at(2).at(0).toString()));
        QCOMPARE(told.at(2).at(1).toBool(), true);
        // The status line ends with the summary.
        QCOMPARE(Status(), told.at(2).at(0).toString());
    }

    void droppedFilesLoadAsIfChosen() {
        OpenWindow();
        const QString a = Capture("a.kss", KissEncode(TelemetryFrameWith(1, 0, 1)));
        const QString three = ThreeRecordCapture();
        QMimeData data;
        // Dropped as three, a; loaded in name order, a then three, without asking the dialog.
        data.setUrls({QUrl::fromLocalFile(three), QUrl::fromLocalFile(a)});
        QVERIFY(DragOver(data));
        Drop(data);
        QCOMPARE(window_->Document().LoadedFiles(), (QStringList{a, three}));
        QCOMPARE(window_->Document().Records().RecordCount(), 4);
        QCOMPARE(Counter(), QStringLiteral("#1 / 4"));
        QVERIFY(Status().startsWith(QStringLiteral("4 records loaded from 2 files")));
        QCOMPARE(dialog_->captureQuestions, 0);
    }

    void onlyLocalFilesAreTaken_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("taken");
        // A single local file is taken.
        QTest::newRow("local file") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/captures/a.kss"))} << true;
        // One URL that is not a local file makes the window refuse the whole drag, local file
        // included.
        QTest::newRow("one from the web") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/captures/a.kss")),
                                                         QUrl(QStringLiteral("https://example.org/b.kss"))}
                                          << false;
        // Plain text naming a path carries no URL and is refused.
        QTest::newRow("no URL") << QList<QUrl>{} << false;
    }
    void onlyLocalFilesAreTaken() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, taken);
        OpenWindow();
        QMimeData data;
        if (urls.isEmpty()) {
            data.setText(QStringLiteral("/captures/a.kss"));
        } else {
            data.setUrls(urls);
        }
        QCOMPARE(DragOver(data), taken);
    }
};

// Runs every slot of the test class and returns QTest's exit code; the moc include below gives the
// class its Q_OBJECT code.
int RunLoadControllerTest(int argc, char** argv) {
    LoadControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LoadControllerTest.moc"
