#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "link/LiveSession.h"
#include "output/CsvWriter.h"
#include "telemetry/SystemError.h"
#include "telemetry/DisplayText.h"
#include "ui/ArchiveController.h"
#include "ui/ChannelChart.h"
#include "ui/ChartPlot.h"
#include "ui/ChartWindow.h"
#include "ui/LinkController.h"
#include "ui/LinkIndicator.h"
#include "ui/PassListDialog.h"
#include "ui/PassListModel.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::Bytes;
using pelorin::synth::KissEncode;
using pelorin::test::TelemetryFrameWith;

namespace {

// Channel 6 (the battery) tells the frames apart.
QByteArray TncFrame(std::uint8_t battery, const char* timestamp = nullptr) {
    Bytes bytes;
    if (timestamp != nullptr) bytes = KissEncode(synth::TimestampFrame(timestamp));
    synth::AppendKiss(bytes, TelemetryFrameWith(1, 0, battery));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A TNC made in the test: a local KISS server that writes what it is told.
class FakeTnc {
public:
    FakeTnc() { server_.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return server_.serverPort(); }
    bool WaitForClient() {
        if (!QTest::qWaitFor([&] { return server_.hasPendingConnections(); }, 10000)) return false;
        client_ = server_.nextPendingConnection();
        return true;
    }
    void Send(const QByteArray& bytes) {
        client_->write(bytes);
        client_->flush();
    }
    void Close() {
        client_->abort();
        server_.close();
    }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
};

QByteArray ForeignFrame() {
    const Bytes foreign = KissEncode(synth::TelemetryFrame().Build("QL1ABC"));
    return QByteArray(reinterpret_cast<const char*>(foreign.data()), static_cast<qsizetype>(foreign.size()));
}

// While it lives, no file of this process may grow past `bytes`: a write
// beyond fails with EFBIG, as on a full disk, instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        signalBefore_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signalBefore_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*signalBefore_)(int) = nullptr;
};

}  // namespace

class LinkControllerTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    const RecordStore& Store() const { return window_->Document().Records(); }
    QString RecordingPath() const { return QString::fromStdString(folder_->File("recordings/pass.kss")); }
    ui::TncConnection ConnectionTo(const FakeTnc& tnc) const {
        ui::TncConnection connection;
        connection.target = *link::ParseLinkTarget(QStringLiteral("127.0.0.1:%1").arg(tnc.Port()));
        connection.recordingsFolder = QString::fromStdString(folder_->File("recordings"));
        connection.recordingName = QStringLiteral("pass.kss");
        return connection;
    }
    // Opens the window and connects it to the TNC through "Connect to TNC…".
    bool Connect(FakeTnc& tnc) {
        OpenWindow();
        return ConnectOpenWindow(tnc, true);
    }
    bool ConnectOpenWindow(FakeTnc& tnc, bool record) {
        dialog_->tncAnswer = ConnectionTo(tnc);
        dialog_->tncAnswer->record = record;
        Trigger(QStringLiteral("MenuFileConnect"));
        return tnc.WaitForClient() && QTest::qWaitFor([&] { return Status().startsWith(QStringLiteral("connected")); });
    }
    QString Snapshot() {
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get())) return {};
        Child<QPushButton>(QStringLiteral("Command1"))->click();
        return Status();
    }
    bool WaitForRecords(int count) const {
        return QTest::qWaitFor([&] { return Store().RecordCount() == count; }, 10000);
    }
    ui::LinkIndicator* Indicator() const { return Child<ui::LinkIndicator>(QStringLiteral("LinkIndicator")); }

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // Records appear as they arrive; the counter, the scroll bar, the value
    // boxes, the chart and the indicator follow the newest.
    void followsTheNewestRecord() {
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        QCOMPARE(Child<QAction>(QStringLiteral("MenuFileDisconnect"))->isEnabled(), true);
        tnc.Send(TncFrame(10) + TncFrame(20) + TncFrame(30));
        QVERIFY(WaitForRecords(3));
        QCOMPARE(Counter(), QStringLiteral("#3 / 3"));
        QCOMPARE(Scroll()->maximum(), 3);
        QCOMPARE(Value(6), QString::fromStdString(*ChannelDisplayText(6, Store().At(3).Values[6], '.')));
        QVERIFY(Store().At(3).Values[6] != Store().At(2).Values[6]);
        tnc.Send(TncFrame(40));
        QVERIFY(WaitForRecords(4));
        QCOMPARE(Counter(), QStringLiteral("#4 / 4"));
        QCOMPARE(window_->Document().ShownRecord(), 4);
        QCOMPARE(window_->Chart().RowCount(), 4);
        QCOMPARE(window_->Chart().xAxis->range().upper, 4.5);
        QVERIFY2(Indicator()->text().endsWith(QStringLiteral(" 4/4")), qPrintable(Indicator()->text()));
        QCOMPARE(Indicator()->State(), link::KissLink::State::Connected);
    }

    // The frames of a pass reach the archive while it runs, each once; with
    // "Keep Every Live Pass in the Archive" off (remembered), none does.
    void framesOfAPassGoIntoTheArchive() {
        FakeTnc tnc;
        OpenWindow();
        QAction* keep = Child<QAction>(QStringLiteral("MenuArchiveKeepEveryLivePass"));
        QVERIFY(keep->isChecked());
        QVERIFY(ConnectOpenWindow(tnc, true));
        tnc.Send(TncFrame(10) + TncFrame(20) + ForeignFrame() + TncFrame(30));
        QVERIFY(WaitForRecords(3));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(ArchivePath()) && ArchivedRecords().size() == 3; }, 10000));
        QVERIFY(window_->Links().IsConnected());
        tnc.Send(TncFrame(40));
        QVERIFY(WaitForRecords(4));
        Trigger(QStringLiteral("MenuFileDisconnect"));
        // The pass's end adds what is held at once.
        std::vector<double> archived;
        for (const ArchivedRecord& record : ArchivedRecords()) archived.push_back(record.values[6]);
        std::vector<double> shown;
        for (int position = 1; position <= 4; ++position) shown.push_back(Store().At(position).Values[6]);
        std::sort(archived.begin(), archived.end());
        std::sort(shown.begin(), shown.end());
        QCOMPARE(archived, shown);

        keep->setChecked(false);
        window_.reset();
        OpenWindow();
        QVERIFY(!Child<QAction>(QStringLiteral("MenuArchiveKeepEveryLivePass"))->isChecked());
        FakeTnc second;
        QVERIFY(ConnectOpenWindow(second, false));
        second.Send(TncFrame(50));
        QVERIFY(WaitForRecords(1));
        Trigger(QStringLiteral("MenuFileDisconnect"));
        QCOMPARE(ArchivedRecords().size(), 4U);
    }

    // While a live pass goes into the archive, the pass list shows it on top
    // of the older passes, growing as its frames are kept.
    void theLivePassIsOnTopOfThePassList() {
        OpenWindow();
        OpenWith({Capture("old.kss", test::Join({KissEncode(synth::TimestampFrame("2016-04-20 08:00:00")),
                                                 KissEncode(TelemetryFrameWith(0, 1, 5))}))});
        Trigger(QStringLiteral("MenuArchiveAddLoad"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        Trigger(QStringLiteral("MenuArchivePasses"));
        const ui::PassListDialog* list = window_->Archive().PassList();
        QVERIFY(list != nullptr);
        const auto cell = [&](int row, int column) { return list->Model().index(row, column).data().toString(); };
        QTRY_COMPARE_WITH_TIMEOUT(list->Model().rowCount(), 1, 10000);

        FakeTnc tnc;
        QVERIFY(ConnectOpenWindow(tnc, true));
        tnc.Send(TncFrame(10, "2016-04-21 10:20:30") + TncFrame(20, "2016-04-21 10:20:40"));
        QTRY_COMPARE_WITH_TIMEOUT(list->Model().rowCount(), 2, 10000);
        QCOMPARE(cell(0, ui::PassListModel::Start), QStringLiteral("2016-04-21 10:20:30"));
        QCOMPARE(cell(0, ui::PassListModel::Origins), QStringLiteral("live 127.0.0.1:%1").arg(tnc.Port()));
        QCOMPARE(cell(1, ui::PassListModel::Start), QStringLiteral("2016-04-20 08:00:00"));
        tnc.Send(TncFrame(30, "2016-04-21 10:20:50"));
        QTRY_COMPARE_WITH_TIMEOUT(cell(0, ui::PassListModel::Records), QStringLiteral("3"), 10000);
        QCOMPARE(list->Model().rowCount(), 2);
        Trigger(QStringLiteral("MenuFileDisconnect"));
    }

    // An archive of an earlier version is upgraded as the pass's first
    // frames go in, told in the status line, and keeps the pass.
    void anArchiveOfAnEarlierVersionIsUpgradedAsAPassGoesIn() {
        QVERIFY(QFile::copy(QStringLiteral(PELORIN_SAMPLES_DIR "/../tests/archive/fixtures/version1.sqlite"),
                            ArchivePath()));
        QVERIFY(QFile::setPermissions(ArchivePath(), QFile::ReadOwner | QFile::WriteOwner));
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        QStringList told;
        connect(&window_->Document(), &ui::TelemetryDocument::statusChanged, this,
                [&told](const QString& text) { told << text; });
        tnc.Send(TncFrame(10, "2026-05-01 10:20:30"));
        QVERIFY(WaitForRecords(1));
        const QString upgrading = QStringLiteral("upgrading the archive ") + ArchivePath() +
                                  QStringLiteral(" from version 1 to version 3");
        QTRY_VERIFY_WITH_TIMEOUT(told.contains(upgrading), 10000);
        Trigger(QStringLiteral("MenuFileDisconnect"));
        QTRY_COMPARE_WITH_TIMEOUT(ArchivedRecords().size(), 81U, 10000);
    }

    // An archive that cannot take the frames is told; the pass goes on and
    // the file stays as it was.
    void anArchiveThatFailsLeavesThePassGoingOn() {
        const std::string text = "not an archive\n";
        folder_->Write("mission.sqlite", text);
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        tnc.Send(TncFrame(10));
        QVERIFY(QTest::qWaitFor([&] { return Status().startsWith(ArchivePath() + QStringLiteral(": ")); }, 10000));
        QVERIFY2(Status().endsWith(QStringLiteral("; the pass goes on")), qPrintable(Status()));
        tnc.Send(TncFrame(20));
        QVERIFY(WaitForRecords(2));
        QVERIFY(window_->Links().IsConnected());
        Trigger(QStringLiteral("MenuFileDisconnect"));
        QCOMPARE(test::ReadFileBytes(ArchivePath().toStdString()), text);
    }

    // One failed add does not end archiving for the pass: the status line
    // tells it at once with what is kept, and once the archive can be used
    // the kept frames and the later ones are in it.
    void framesOfAFailedAddAreKeptAndArchivedLater() {
        folder_->Write("mission.sqlite", "not an archive yet\n");
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        tnc.Send(TncFrame(10));
        QVERIFY(QTest::qWaitFor([&] { return Status().startsWith(ArchivePath() + QStringLiteral(": ")); }, 10000));
        QVERIFY2(Status().endsWith(QStringLiteral("; keeping up to 50000 frames in memory to retry; the pass goes on")),
                 qPrintable(Status()));
        QVERIFY(QFile::remove(ArchivePath()));
        tnc.Send(TncFrame(20));
        QVERIFY(WaitForRecords(2));
        QVERIFY(QTest::qWaitFor([&] { return Status().startsWith(QStringLiteral("the archive takes frames again: ")); },
                                10000));
        Trigger(QStringLiteral("MenuFileDisconnect"));
        QCOMPARE(ArchivedRecords().size(), 2U);
    }

    // A chart window open during a pass grows with it, on either axis, and
    // marks the newest record as the main window shows it.
    void chartWindowGrowsWithThePass() {
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        window_->Document().SelectChannel(6);
        Trigger(QStringLiteral("MenuChartOpen"));
        ui::ChartPlot& plot = window_->ChartWindows().front()->Plot();
        tnc.Send(TncFrame(10) + TncFrame(20) + TncFrame(30));
        QVERIFY(WaitForRecords(3));
        QCOMPARE(plot.GraphOf(6)->dataCount(), 3);
        QCOMPARE((plot.GraphOf(6)->data()->constEnd() - 1)->value, Store().At(3).Values[6]);
        QCOMPARE(plot.MarkedRecord(), 3);
        // The pass's arrival times put it on a time axis as well.
        window_->ChartWindows().front()->XAxisBox().setCurrentIndex(1);
        QCOMPARE(plot.Series().recordsWithoutTime, 0);
        tnc.Send(TncFrame(40) + TncFrame(50));
        QVERIFY(WaitForRecords(5));
        QCOMPARE(plot.GraphOf(6)->dataCount(), 5);
        QCOMPARE(plot.MarkedRecord(), 5);
    }

    // Stepped back, the user stays on the record; the counter tells how many
    // came since; back at the newest, the window follows again.
    void staysWhereTheUserSteppedBack() {
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        QByteArray six;
        for (std::uint8_t battery = 1; battery <= 6; ++battery) six += TncFrame(battery);
        tnc.Send(six);
        QVERIFY(WaitForRecords(6));
        Scroll()->setValue(1);
        const QString shownValue = Value(6);
        window_->Chart().xAxis->setRange(0.5, 4.5);
        tnc.Send(TncFrame(40) + TncFrame(50));
        QVERIFY(WaitForRecords(8));
        QCOMPARE(window_->Document().ShownRecord(), 1);
        QCOMPARE(Counter(), QStringLiteral("#1 / 8 +2"));
        QCOMPARE(Value(6), shownValue);
        // The chart took the records without being filled anew: the zoom stays.
        QCOMPARE(window_->Chart().RowCount(), 8);
        QCOMPARE(window_->Chart().xAxis->range().upper, 4.5);
        Scroll()->setValue(8);
        QCOMPARE(Counter(), QStringLiteral("#8 / 8"));
        tnc.Send(TncFrame(60));
        QVERIFY(WaitForRecords(9));
        QCOMPARE(Counter(), QStringLiteral("#9 / 9"));
        QCOMPARE(Value(6), QString::fromStdString(*ChannelDisplayText(6, Store().At(9).Values[6], '.')));
    }

    // A lost connection is told in the status line and the indicator; no
    // message box waits for someone to click it.
    void tellsRetryingInTheStatusLine() {
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        tnc.Close();
        QVERIFY(QTest::qWaitFor([&] { return Status().startsWith(QStringLiteral("retrying in 1 s: ")); }, 10000));
        QCOMPARE(Indicator()->State(), link::KissLink::State::Retrying);
        QVERIFY(Indicator()->toolTip().startsWith(QStringLiteral("retrying in")));
        QCOMPARE(dialog_->errors, QStringList());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(window_->Links().IsConnected());
    }

    void openWhileConnectedAsksToDisconnectFirst_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("keep the link") << false;
        QTest::newRow("disconnect") << true;
    }
    void openWhileConnectedAsksToDisconnectFirst() {
        QFETCH(bool, answer);
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        tnc.Send(TncFrame(10));
        QVERIFY(WaitForRecords(1));
        dialog_->disconnectAnswer = answer;
        OpenWith({ThreeRecordCapture()});
        QCOMPARE(dialog_->disconnectQuestions, 1);
        QCOMPARE(dialog_->captureQuestions, answer ? 1 : 0);
        QCOMPARE(window_->Links().IsConnected(), !answer);
        QCOMPARE(Store().RecordCount(), answer ? 3 : 1);
        QCOMPARE(Child<QAction>(QStringLiteral("MenuFileConnect"))->isEnabled(), answer);
        if (answer) QCOMPARE(Indicator()->State(), link::KissLink::State::Stopped);
        // The loaded files are no pass: the indicator tells of no link.
        QCOMPARE(Indicator()->text().isEmpty(), answer);
        QCOMPARE(Indicator()->toolTip().isEmpty(), answer);
    }

    // Every frame is recorded; "Open KISS File" reads the recording back to
    // the records the pass showed.
    void recordingReadsBackAsTheStore() {
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        Bytes foreign = KissEncode(synth::TelemetryFrame().Build("QL1ABC"));
        tnc.Send(TncFrame(10, "2016-04-21 10:20:30") + TncFrame(20) +
                 QByteArray(reinterpret_cast<const char*>(foreign.data()), static_cast<qsizetype>(foreign.size())) +
                 TncFrame(30, "2016-04-21 10:21:00"));
        QVERIFY(WaitForRecords(3));
        Trigger(QStringLiteral("MenuFileDisconnect"));
        QVERIFY(Status().endsWith(QStringLiteral("recorded to ") + RecordingPath()));
        const auto readBack = test::LoadFiles({RecordingPath().toStdString()}, "kiss");
        QCOMPARE(readBack.Store().RecordCount(), 3);
        for (int record = 1; record <= 3; ++record) {
            QCOMPARE(readBack.Store().At(record).Timestamp, Store().At(record).Timestamp);
            QVERIFY(readBack.Store().At(record).Values == Store().At(record).Values);
        }
        QCOMPARE(Store().At(3).Timestamp, std::string("2016-04-21 10:21:00"));
        // The recording is the load's file: no export writes over it.
        QCOMPARE(window_->Document().LoadedFiles(), QStringList{RecordingPath()});
    }

    // A second pass into the recording of the first says, while it goes
    // and when it ends, that it is added to the earlier pass; the file
    // then holds both.
    void aPassRecordedIntoAnEarlierRecordingSaysItAppends() {
        for (int pass = 0; pass < 2; ++pass) {
            FakeTnc tnc;
            if (pass == 0) {
                QVERIFY(Connect(tnc));
            } else {
                QVERIFY(ConnectOpenWindow(tnc, true));
            }
            const QString appends = QStringLiteral("recording appends to the earlier passes in ") + RecordingPath();
            QCOMPARE(Status().endsWith(appends), pass == 1);
            tnc.Send(TncFrame(static_cast<std::uint8_t>(10 + pass)));
            QVERIFY(QTest::qWaitFor([&] {
                return window_->Links().Session()->Recorder()->FramesRecorded() == 1;
            }));
            Trigger(QStringLiteral("MenuFileDisconnect"));
            const QString told = pass == 0 ? QStringLiteral("; recorded to ")
                                           : QStringLiteral("; appended to the earlier passes in ");
            QVERIFY2(Status().endsWith(told + RecordingPath()), qPrintable(Status()));
        }
        const auto readBack = test::LoadFiles({RecordingPath().toStdString()}, "kiss");
        QCOMPARE(readBack.Store().RecordCount(), 2);
    }

    // Past 10000 records the store keeps what it has, the status line says
    // so, and every frame is still recorded.
    void fullStoreIsToldAndRecordingGoesOn() {
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        const int frames = RecordStore::kCapacity + 5;
        QByteArray burst;
        for (int frame = 0; frame < frames; ++frame) burst += TncFrame(static_cast<std::uint8_t>(frame));
        tnc.Send(burst);
        link::LiveSession* session = window_->Links().Session();
        QVERIFY(QTest::qWaitFor([&] { return session->Capture().Totals().frames == frames; }, 30000));
        QCOMPARE(Store().RecordCount(), RecordStore::kCapacity);
        QVERIFY2(Status().startsWith(QStringLiteral("store full with 10000 records: recording goes on")),
                 qPrintable(Status()));
        QCOMPARE(session->Recorder()->FramesRecorded(), frames);
        QCOMPARE(Counter(), QStringLiteral("#10000 / 10000"));
    }

    // The next "Connect to TNC…" proposes the last connection and folder,
    // kept in the user's settings, never in conf.ini, and a recording named
    // after the time of the connect.
    void remembersTheLastConnection() {
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        const ui::TncConnection used = *dialog_->tncAnswer;
        window_.reset();
        OpenWindow();
        dialog_->tncAnswer.reset();
        Trigger(QStringLiteral("MenuFileConnect"));
        QVERIFY(dialog_->tncProposal.has_value());
        QCOMPARE(dialog_->tncProposal->target.port, used.target.port);
        QCOMPARE(dialog_->tncProposal->target.host, used.target.host);
        QCOMPARE(dialog_->tncProposal->recordingsFolder, used.recordingsFolder);
        QVERIFY2(QRegularExpression(QStringLiteral("^pass-\\d{4}-\\d\\d-\\d\\dT\\d{4}Z\\.kss$"))
                     .match(dialog_->tncProposal->recordingName)
                     .hasMatch(),
                 qPrintable(dialog_->tncProposal->recordingName));
        QVERIFY(!window_->Links().IsConnected());
        QVERIFY(!QFile::exists(QString::fromStdString(folder_->File("conf.ini"))));
    }

    // After a pass, "Write CSV File", "Write TLM File" and the snapshot are
    // named after its recording, or, with nothing recorded, after its UTC
    // start in the recordings folder; never after the capture loaded before.
    void exportsOfAPassAreNamedAfterIt_data() {
        QTest::addColumn<bool>("record");
        QTest::newRow("recorded") << true;
        QTest::newRow("not recorded") << false;
    }
    void exportsOfAPassAreNamedAfterIt() {
        QFETCH(bool, record);
        FakeTnc tnc;
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        QVERIFY(ConnectOpenWindow(tnc, record));
        tnc.Send(TncFrame(10) + TncFrame(20));
        QVERIFY(WaitForRecords(2));
        Trigger(QStringLiteral("MenuFileDisconnect"));
        // The pass's start as the window proposed it for the recording's name.
        const QString name = record ? QStringLiteral("pass")
                                    : QFileInfo(dialog_->tncProposal->recordingName).completeBaseName();
        QVERIFY2(record || name.startsWith(QStringLiteral("pass-20")), qPrintable(name));
        const QString named = QString::fromStdString(folder_->File("recordings/")) + name;

        Trigger(QStringLiteral("WriteCSVFile"));
        QCOMPARE(Status(), named + QStringLiteral(".csv has been written"));
        QCOMPARE(test::ReadFileBytes((named + QStringLiteral(".csv")).toStdString()), CsvText(Store(), '.'));
        Trigger(QStringLiteral("WriteTLMFile"));
        QCOMPARE(Status(), named + QStringLiteral(".tlm has been written"));
        QCOMPARE(Snapshot(), QString::fromStdString(folder_->File(name.toStdString() + ".png")) +
                                 QStringLiteral(" converted and saved"));
        for (const char* earlier : {"three.csv", "three.tlm", "three.png", "three.bmp"}) {
            QVERIFY2(!QFile::exists(QString::fromStdString(folder_->File(earlier))), earlier);
        }
        QCOMPARE(dialog_->errors, QStringList());
    }

    // Connecting keeps the load shown, its exports named as they were, until
    // the pass's first frame, also one that gives no record; a link ended
    // before any frame leaves it all as it was.
    void theLoadStaysUntilThePassHasAFrame_data() {
        QTest::addColumn<bool>("frameArrives");
        QTest::newRow("disconnected before any frame") << false;
        QTest::newRow("a frame arrives") << true;
    }
    void theLoadStaysUntilThePassHasAFrame() {
        QFETCH(bool, frameArrives);
        FakeTnc tnc;
        OpenWindow();
        const QString capture = ThreeRecordCapture();
        OpenWith({capture});
        Scroll()->setValue(2);
        Child<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
        const QString counter = Counter();
        const QString value = Value(6);
        const QString dump = DumpShown();
        QVERIFY(!dump.isEmpty());
        QVERIFY(ConnectOpenWindow(tnc, true));
        QCOMPARE(Store().RecordCount(), 3);
        QCOMPARE(Counter(), counter);
        QCOMPARE(Value(6), value);
        QCOMPARE(window_->Chart().RowCount(), 3);
        QCOMPARE(DumpShown(), dump);
        QCOMPARE(window_->Document().LoadedFiles(), QStringList{capture});
        if (frameArrives) {
            tnc.Send(ForeignFrame());
            QVERIFY(QTest::qWaitFor([&] { return window_->Document().LoadedFiles() != QStringList{capture}; }));
            QCOMPARE(Store().RecordCount(), 0);
            QTRY_COMPARE(window_->Chart().RowCount(), 0);
            QCOMPARE(DumpShown(), QString());
            QCOMPARE(window_->Document().LoadedFiles(), QStringList{RecordingPath()});
            tnc.Send(TncFrame(10));
            QVERIFY(WaitForRecords(1));
            QCOMPARE(Counter(), QStringLiteral("#1 / 1"));
            QCOMPARE(window_->Chart().RowCount(), 1);
            return;
        }
        Trigger(QStringLiteral("MenuFileDisconnect"));
        QCOMPARE(Store().RecordCount(), 3);
        QCOMPARE(Counter(), counter);
        QCOMPARE(DumpShown(), dump);
        QCOMPARE(window_->Chart().RowCount(), 3);
        Trigger(QStringLiteral("WriteCSVFile"));
        QCOMPARE(Status(), QString::fromStdString(folder_->File("three.csv")) + QStringLiteral(" has been written"));
        QCOMPARE(test::ReadFileBytes(folder_->File("three.csv")), CsvText(Store(), '.'));
    }

    // "1 frame, 1 record": each count with the word that fits it, in the
    // status line and the indicator's tooltip.
    void countsOfAPassAreToldWithTheirWord_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("counts");
        QTest::newRow("one of each") << TncFrame(10) << 1 << QStringLiteral("1 frame, 1 record");
        QTest::newRow("two frames, one record") << ForeignFrame() + TncFrame(10) << 1
                                                << QStringLiteral("2 frames, 1 record");
        QTest::newRow("two of each") << TncFrame(10) + TncFrame(20) << 2 << QStringLiteral("2 frames, 2 records");
    }
    void countsOfAPassAreToldWithTheirWord() {
        QFETCH(QByteArray, sent);
        QFETCH(int, records);
        QFETCH(QString, counts);
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        tnc.Send(sent);
        QVERIFY(WaitForRecords(records));
        QVERIFY(QTest::qWaitFor([&] { return Indicator()->toolTip().endsWith(counts + QStringLiteral(" received")); }));
        Trigger(QStringLiteral("MenuFileDisconnect"));
        QCOMPARE(Status(), QStringLiteral("disconnected from 127.0.0.1:%1: ").arg(tnc.Port()) + counts +
                               QStringLiteral("; recorded to ") + RecordingPath());
        // The status line has the last word; the indicator no longer tells of the link.
        QCOMPARE(Indicator()->text(), QString());
        QCOMPARE(Indicator()->toolTip(), QString());
    }

    // The recording failing in the middle of a pass (here a file size limit,
    // as a full disk would) is told with the system's reason for its error,
    // when it happens and when the link ends; the pass goes on unrecorded.
    void recordingFailingMidPassIsToldWithItsReason() {
        FakeTnc tnc;
        QVERIFY(Connect(tnc));
        tnc.Send(TncFrame(10));
        QVERIFY(WaitForRecords(1));
        const qint64 recorded = QFileInfo(RecordingPath()).size();
        QVERIFY(recorded > 0);
        QSignalSpy told(&window_->Document(), &ui::TelemetryDocument::statusChanged);
        {
            const FileSizeLimit limit(static_cast<rlim_t>(recorded));
            tnc.Send(TncFrame(20));
            QVERIFY(WaitForRecords(2));
        }
        const QString reason = RecordingPath() + QStringLiteral(": ") + QString::fromLocal8Bit(SystemErrorText(EFBIG));
        QStringList texts;
        for (const QList<QVariant>& arguments : told) texts << arguments.at(0).toString();
        QVERIFY2(texts.contains(QStringLiteral("recording stopped: ") + reason), qPrintable(texts.join(u'\n')));
        QCOMPARE(window_->Links().Session()->Recorder()->Failure().code, EFBIG);
        tnc.Send(TncFrame(30));
        QVERIFY(WaitForRecords(3));
        Trigger(QStringLiteral("MenuFileDisconnect"));
        QCOMPARE(Status(), QStringLiteral("disconnected from 127.0.0.1:%1: 3 frames, 3 records; recording stopped: ")
                                   .arg(tnc.Port()) + reason);
        QVERIFY(!Status().contains(QString::fromLocal8Bit(SystemErrorText(0))));
        QCOMPARE(QFileInfo(RecordingPath()).size(), recorded);
    }
};

int RunLinkControllerTest(int argc, char** argv) {
    LinkControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LinkControllerTest.moc"
