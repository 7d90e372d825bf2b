// The tool's live decoding as a user runs it: a real process against a KISS
// server made in the test, its standard output a pipe or a FIFO.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/LoadFixture.h"

using namespace pelorin;

namespace {

using test::Bytes;

// `count` telemetry frames, each other bytes than the others from `first` on.
QByteArray KissFrames(int count, int first = 0) {
    Bytes kiss;
    for (int i = first; i < first + count; ++i) {
        synth::AppendKiss(kiss, synth::TelemetryFrame()
                                    .Byte(11, static_cast<std::uint8_t>(i))
                                    .Byte(12, static_cast<std::uint8_t>(i >> 8))
                                    .Build());
    }
    return QByteArray(reinterpret_cast<const char*>(kiss.data()), static_cast<qsizetype>(kiss.size()));
}

// The TNC: a KISS server on the loopback that sends what it is told.
class Tnc {
public:
    Tnc() { server_.listen(QHostAddress::LocalHost, 0); }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    bool WaitForClient() {
        if (!QTest::qWaitFor([&] { return server_.hasPendingConnections(); }, 10000)) return false;
        client_ = server_.nextPendingConnection();
        return true;
    }
    void Send(const QByteArray& bytes) {
        client_->write(bytes);
        client_->flush();
    }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
};

// The tool's standard error as it comes, kept whole.
struct Tool {
    QProcess process;
    QByteArray said;

    void Start(const QStringList& arguments) {
        process.start(QStringLiteral(PELORIN_DECODE_BINARY), arguments);
        process.waitForStarted();
    }
    bool WaitToSay(const QByteArray& text, int ms = 10000) {
        return QTest::qWaitFor([&] { return (said += process.readAllStandardError()).contains(text); }, ms);
    }
    void Start(const QStringList& arguments, const QProcessEnvironment& environment) {
        process.setProcessEnvironment(environment);
        Start(arguments);
    }
    // Signals the tool and waits up to `ms` for it to end.
    bool EndsAfter(int signal, int ms) {
        ::kill(static_cast<pid_t>(process.processId()), signal);
        const bool ended = process.waitForFinished(ms);
        said += process.readAllStandardError();
        if (!ended) process.kill();
        return ended;
    }
    ~Tool() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

int RecordsIn(const QString& recording) {
    if (!QFile::exists(recording)) return 0;
    return test::LoadFiles({recording.toStdString()}, "kiss").Store().RecordCount();
}

// Every telemetry frame of a recording, also beyond what the store holds.
std::int64_t TelemetryFramesIn(const QString& recording) {
    if (!QFile::exists(recording)) return 0;
    const test::LoadResult load = test::LoadFiles({recording.toStdString()}, "kiss");
    return load.report.Records() + load.File().storeFullFrames;
}

qsizetype Occurrences(const QByteArray& text, const QByteArray& part) { return text.count(part); }

// The frames in an archive, read as another program would; -1 where it
// cannot be read.
int ArchivedFrames(const QString& archive) {
    if (!QFile::exists(archive)) return -1;
    sqlite3* database = nullptr;
    int frames = -1;
    if (sqlite3_open_v2(archive.toLocal8Bit().constData(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT count(*) FROM frames", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW) {
            frames = sqlite3_column_int(count, 0);
        }
        sqlite3_finalize(count);
    }
    sqlite3_close(database);
    return frames;
}

// Another program's write transaction on an archive, held while this lives.
class WriteLock {
public:
    explicit WriteLock(const QString& archive) {
        if (sqlite3_open(archive.toLocal8Bit().constData(), &database_) != SQLITE_OK) return;
        held_ = sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() {
        sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(database_);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return held_; }

private:
    sqlite3* database_ = nullptr;
    bool held_ = false;
};

}  // namespace

class LiveToolTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder_;
    QString Path(const QString& name) const { return folder_.filePath(name); }
    // Starts the tool on the TNC with --jsonl - into a new FIFO whose reader,
    // opened here, takes nothing until the test reads it; records every
    // frame to `recording`. True once the tool is connected.
    bool StartIntoFifo(const QString& fifoName, const QString& recording, Tnc& tnc, Tool& tool, int& reader) {
        const QString fifo = Path(fifoName);
        if (::mkfifo(fifo.toLocal8Bit().constData(), 0600) != 0) return false;
        reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) return false;
        tool.process.setStandardOutputFile(fifo);
        tool.Start({QStringLiteral("--listen"), tnc.Address(), QStringLiteral("--jsonl"), QStringLiteral("-"),
                    QStringLiteral("--record-to"), recording});
        return tnc.WaitForClient() && tool.WaitToSay("connected to");
    }

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }

    // A recording that cannot be made ends the tool at once, before it
    // connects, as an output that cannot be opened does.
    void aRecordingThatCannotStartEndsTheToolAtOnce() {
        const QString fifo = Path(QStringLiteral("recording.fifo"));
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        const QString link = Path(QStringLiteral("link.kss"));
        QVERIFY(QFile::link(Path(QStringLiteral("elsewhere.kss")), link));
        Tnc tnc;
        for (const QString& recording : {folder_.path(), fifo, QStringLiteral("/dev/null"), link,
                                         Path(QStringLiteral("no/such/folder/pass.kss"))}) {
            Tool tool;
            tool.Start({QStringLiteral("--listen"), tnc.Address(), QStringLiteral("--record-to"), recording});
            QVERIFY2(tool.process.waitForFinished(5000), qPrintable(recording));
            QCOMPARE(tool.process.exitCode(), 1);
            tool.said += tool.process.readAllStandardError();
            QVERIFY2(tool.said.contains(recording.toLocal8Bit() + ": "), tool.said.constData());
            QVERIFY2(!tool.said.contains("connecting to"), tool.said.constData());
        }
        QVERIFY(!QFile::exists(Path(QStringLiteral("elsewhere.kss"))));
    }

    // The recording is made by the first frame; one made before is appended
    // to, and the tool says so.
    void theRecordingIsMadeByTheFirstFrameAndAnEarlierOneIsAppendedTo() {
        const QString recording = Path(QStringLiteral("first-frame.kss"));
        {
            Tnc tnc;
            Tool tool;
            tool.Start({QStringLiteral("--listen"), tnc.Address(), QStringLiteral("--record-to"), recording});
            QVERIFY(tnc.WaitForClient());
            QVERIFY(tool.WaitToSay("connected to"));
            QVERIFY(tool.EndsAfter(SIGINT, 5000));
            QCOMPARE(tool.process.exitCode(), 0);
            QVERIFY(!QFile::exists(recording));
            QVERIFY(!tool.said.contains("appends"));
        }
        for (int pass = 1; pass <= 2; ++pass) {
            Tnc tnc;
            Tool tool;
            tool.Start({QStringLiteral("--listen"), tnc.Address(), QStringLiteral("--record-to"), recording});
            QVERIFY(tnc.WaitForClient());
            tnc.Send(KissFrames(3));
            QVERIFY(tool.WaitToSay("connected to"));
            QVERIFY(QTest::qWaitFor([&] { return RecordsIn(recording) == 3 * pass; }, 5000));
            QVERIFY(tool.EndsAfter(SIGINT, 5000));
            QCOMPARE(tool.process.exitCode(), 0);
            const QByteArray appends = "recording appends to the earlier passes in " + recording.toLocal8Bit();
            QCOMPARE(tool.said.contains(appends), pass == 2);
        }
    }

    // The reader of standard output goes away: told once, the recording goes
    // on, and a signal still ends the tool with its summary.
    void aReaderThatGoesAwayIsToldOnceAndTheRecordingGoesOn() {
        const QString recording = Path(QStringLiteral("reader-gone.kss"));
        Tnc tnc;
        Tool tool;
        int reader = -1;
        QVERIFY(StartIntoFifo(QStringLiteral("gone.fifo"), recording, tnc, tool, reader));
        tnc.Send(KissFrames(2));
        char buffer[4096];
        QVERIFY(QTest::qWaitFor([&] { return ::read(reader, buffer, sizeof buffer) > 0; }, 5000));
        ::close(reader);
        for (int burst = 0; burst < 3; ++burst) {
            tnc.Send(KissFrames(2));
            QTest::qWait(100);
        }
        QVERIFY2(tool.WaitToSay("standard output: "), tool.said.constData());
        QVERIFY(QTest::qWaitFor([&] { return RecordsIn(recording) == 8; }, 5000));
        QVERIFY(tool.EndsAfter(SIGINT, 2000));
        QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.process.exitCode(), 1);
        QCOMPARE(Occurrences(tool.said, "standard output: "), 1);
        QVERIFY2(tool.said.contains("Source call signs:"), tool.said.constData());
        QVERIFY2(tool.said.contains("8 frames recorded to"), tool.said.constData());
    }

    // With --check-limits each excursion is told on standard error as it
    // begins, once, and the worst colour is the exit status.
    void eachNewExcursionIsToldAsItBegins() {
        const QString limits = Path(QStringLiteral("live-limits.json"));
        QFile file(limits);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"format": "pelorin-limits", "version": 1, "channels": {
                        "Battery 1 Volt": {"red": {"below": 6.0}, "yellow": {"below": 6.6}}}})");
        file.close();
        // Battery 1 Volt of raw 62, 112, 112, 62, 91: 7.41, 5.51, 5.51, 7.41, 6.31 V.
        Bytes kiss;
        for (const int battery : {62, 112, 112, 62, 91}) {
            synth::AppendKiss(kiss, synth::TelemetryFrame().Byte(12, static_cast<std::uint8_t>(battery)).Build());
        }
        Tnc tnc;
        Tool tool;
        tool.Start({QStringLiteral("--listen"), tnc.Address(), QStringLiteral("--check-limits"), QStringLiteral("--limits"),
                    limits});
        QVERIFY(tnc.WaitForClient());
        QVERIFY(tool.WaitToSay("connected to"));
        tnc.Send(QByteArray(reinterpret_cast<const char*>(kiss.data()), static_cast<qsizetype>(kiss.size())));
        QVERIFY2(tool.WaitToSay("new excursion: yellow Battery 1 Volt: record 5"), tool.said.constData());
        QVERIFY(tool.EndsAfter(SIGINT, 5000));
        QCOMPARE(tool.process.exitCode(), 4);
        // Each with the time it was received.
        const QRegularExpression red(QStringLiteral("pelorin-decode: new excursion: red Battery 1 Volt: record 2, "
                                                    "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, worst 5.51 V at "
                                                    "record 2 \\(red: below 6 V\\)\n"));
        QVERIFY2(QString::fromUtf8(tool.said).contains(red), tool.said.constData());
        QCOMPARE(Occurrences(tool.said, "new excursion: "), 2);
    }

    // The reader stalls: records beyond what can wait are dropped and told,
    // every frame is recorded, and SIGTERM ends the tool at once.
    void aReaderThatStallsNeverStopsTheToolOrTheRecording() {
        const QString recording = Path(QStringLiteral("stalled.kss"));
        Tnc tnc;
        Tool tool;
        int reader = -1;
        QVERIFY(StartIntoFifo(QStringLiteral("stalled.fifo"), recording, tnc, tool, reader));
        constexpr int kFrames = 4000;
        tnc.Send(KissFrames(kFrames));
        QVERIFY(tool.WaitToSay("standard output is not read fast enough: records are dropped"));
        QVERIFY(QTest::qWaitFor([&] { return RecordsIn(recording) == kFrames; }, 10000));
        const bool ended = tool.EndsAfter(SIGTERM, 2000);
        ::close(reader);
        QVERIFY2(ended, tool.said.constData());
        QCOMPARE(tool.process.exitCode(), 1);
        QVERIFY2(tool.said.contains("Source call signs:"), tool.said.constData());
        QVERIFY2(tool.said.contains("records not written to standard output: its reader did not take them"),
                 tool.said.constData());
        QVERIFY2(tool.said.contains(QByteArray::number(kFrames) + " frames recorded to"), tool.said.constData());
    }

    // A FIFO that no one reads yet: the tool waits for its reader without
    // going deaf to signals, and the reader gets the records once it comes.
    void aFifoWithoutReaderIsWaitedForAndASignalStillEndsTheTool() {
        const QString fifo = Path(QStringLiteral("records.fifo"));
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        {
            Tnc tnc;
            Tool tool;
            tool.Start({QStringLiteral("--listen"), tnc.Address(), QStringLiteral("--jsonl"), fifo});
            QVERIFY(tool.WaitToSay("waiting for a reader of " + fifo.toLocal8Bit()));
            QVERIFY(tool.EndsAfter(SIGTERM, 2000));
            QCOMPARE(tool.process.exitCode(), 0);
        }
        Tnc tnc;
        Tool tool;
        tool.Start({QStringLiteral("--listen"), tnc.Address(), QStringLiteral("--jsonl"), fifo});
        QVERIFY(tnc.WaitForClient());
        QVERIFY(tool.WaitToSay("connected to"));
        tnc.Send(KissFrames(3));
        const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        QByteArray lines;
        QVERIFY(QTest::qWaitFor([&] {
            char buffer[65536];
            const ssize_t count = ::read(reader, buffer, sizeof buffer);
            if (count > 0) lines.append(buffer, count);
            return lines.count('\n') >= 3;
        }, 5000));
        QVERIFY(tool.EndsAfter(SIGTERM, 2000));
        ::close(reader);
        QCOMPARE(tool.process.exitCode(), 0);
        QCOMPARE(lines.count('\n'), 3);
    }

    // A serial device that is not there, or goes away: retried without Qt
    // warning of reads from a closed port.
    void retriesASerialDeviceWithoutReadingAClosedPort() {
        {
            Tool tool;
            tool.Start({QStringLiteral("--listen"), Path(QStringLiteral("no-such-tty")) + QStringLiteral("@9600")});
            QVERIFY(tool.WaitToSay("retrying in 2 s"));
            QVERIFY(tool.EndsAfter(SIGTERM, 2000));
            QVERIFY2(!tool.said.contains("device not open"), tool.said.constData());
        }
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty()) {
            QSKIP("socat is not installed (tools/install-deps.sh installs it)");
        }
        const QString tncSide = Path(QStringLiteral("tnc"));
        const QString stationSide = Path(QStringLiteral("station"));
        QProcess socat;
        socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + tncSide,
                                              QStringLiteral("pty,raw,echo=0,link=") + stationSide});
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(tncSide) && QFile::exists(stationSide); }, 10000));
        Tool tool;
        tool.Start({QStringLiteral("--listen"), stationSide});
        QVERIFY(tool.WaitToSay("connected to"));
        socat.terminate();
        socat.waitForFinished(5000);
        QVERIFY(tool.WaitToSay("retrying in 2 s"));
        QVERIFY(tool.EndsAfter(SIGTERM, 2000));
        QVERIFY2(!tool.said.contains("device not open"), tool.said.constData());
    }

    // Another program holds the archive's write lock: Ctrl+C ends the tool
    // all the same, and it says how many frames the archive lacks and which
    // file, if any, has them.
    void ctrlCEndsLiveArchivingWhileAnotherProgramHoldsTheLock() {
        for (const bool recording : {false, true}) {
            const QString archive = Path(recording ? QStringLiteral("locked-rec.sqlite") : QStringLiteral("locked.sqlite"));
            const QString recordingPath = Path(QStringLiteral("locked.kss"));
            QStringList arguments{QStringLiteral("--listen"), QString(), QStringLiteral("--archive"), archive,
                                  QStringLiteral("--station"), QStringLiteral("N0CALL")};
            if (recording) arguments << QStringLiteral("--record-to") << recordingPath;
            Tnc tnc;
            arguments[1] = tnc.Address();
            Tool tool;
            tool.Start(arguments);
            QVERIFY(tnc.WaitForClient());
            QVERIFY(tool.WaitToSay("connected to"));
            tnc.Send(KissFrames(3));
            QVERIFY(QTest::qWaitFor([&] { return ArchivedFrames(archive) == 3; }, 10000));
            {
                const WriteLock lock(archive);
                QVERIFY(lock.Held());
                tnc.Send(KissFrames(5, 3));
                if (recording) {
                    QVERIFY(QTest::qWaitFor([&] { return RecordsIn(recordingPath) == 8; }, 10000));
                }
                // Time to receive them, and for the archive to wait for the lock.
                QTest::qWait(1500);
                QVERIFY2(tool.EndsAfter(SIGINT, 10000), tool.said.constData());
            }
            QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(tool.process.exitCode(), 1);
            QVERIFY2(tool.said.contains("3 frames new in the SQLite archive "), tool.said.constData());
            QVERIFY2(tool.said.contains("5 frames of the pass were not archived: "), tool.said.constData());
            const QByteArray keptIn = recording ? "; they are in the recording " + recordingPath.toLocal8Bit() + "\n"
                                                : QByteArray("; no file has them\n");
            QVERIFY2(tool.said.contains(keptIn), tool.said.constData());
            QVERIFY2(!tool.said.contains("packet log"), tool.said.constData());
            QCOMPARE(ArchivedFrames(archive), 3);
        }
    }

    // A burst of frames: Ctrl+C ends the tool soon, and every frame it
    // received is in the archive or told as not archived.
    void ctrlCEndsLiveArchivingInABurstWithEveryFrameAccountedFor() {
        const QString archive = Path(QStringLiteral("burst.sqlite"));
        const QString recording = Path(QStringLiteral("burst.kss"));
        Tnc tnc;
        Tool tool;
        tool.Start({QStringLiteral("--listen"), tnc.Address(), QStringLiteral("--archive"), archive,
                    QStringLiteral("--record-to"), recording});
        QVERIFY(tnc.WaitForClient());
        QVERIFY(tool.WaitToSay("connected to"));
        constexpr int kFrames = 40000;
        tnc.Send(KissFrames(kFrames));
        // Ctrl+C while the burst is being archived, with more of it waiting
        // to be read than a second can archive a frame at a time.
        QVERIFY(QTest::qWaitFor([&] { return ArchivedFrames(archive) >= 3000; }, 30000));
        QVERIFY2(tool.EndsAfter(SIGINT, 10000), tool.said.constData());
        const std::int64_t received = TelemetryFramesIn(recording);
        const QRegularExpression notArchived(QStringLiteral("(\\d+) frames of the pass were not archived"));
        const QRegularExpressionMatch told = notArchived.match(QString::fromUtf8(tool.said));
        const int untold = told.hasMatch() ? told.captured(1).toInt() : 0;
        QVERIFY2(tool.said.contains(QByteArray::number(ArchivedFrames(archive)) + " frames new in the SQLite archive"),
                 tool.said.constData());
        QCOMPARE(ArchivedFrames(archive) + untold, received);
        QCOMPARE(tool.process.exitCode(), untold == 0 ? 0 : 1);
    }

    // The archive's disk is full for a while: told at once, while the pass
    // goes on; the frames are kept and archived once there is room again.
    void aFullDiskIsToldAtOnceAndItsFramesAreArchivedAfterIt() {
        const QString archive = Path(QStringLiteral("full.sqlite"));
        const QString full = Path(QStringLiteral("the-disk-is-full"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PELORIN_FILE_CALL_SHIM));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        environment.insert(QStringLiteral("PELORIN_SHIM_FULL"), QStringLiteral("full.sqlite"));
        environment.insert(QStringLiteral("PELORIN_SHIM_FULL_WHILE"), full);
        Tnc tnc;
        Tool tool;
        tool.Start({QStringLiteral("--listen"), tnc.Address(), QStringLiteral("--archive"), archive}, environment);
        QVERIFY(tnc.WaitForClient());
        QVERIFY(tool.WaitToSay("connected to"));
        tnc.Send(KissFrames(3));
        QVERIFY(QTest::qWaitFor([&] { return ArchivedFrames(archive) == 3; }, 10000));
        QFile flag(full);
        QVERIFY(flag.open(QIODevice::WriteOnly));
        flag.close();
        tnc.Send(KissFrames(5, 3));
        QVERIFY2(tool.WaitToSay("disk full; keeping up to 50000 frames in memory to retry\n"), tool.said.constData());
        QCOMPARE(tool.process.state(), QProcess::Running);
        tnc.Send(KissFrames(4, 8));
        QTest::qWait(1500);
        QVERIFY(QFile::remove(full));
        QVERIFY2(tool.WaitToSay("the archive takes frames again: "), tool.said.constData());
        QVERIFY(QTest::qWaitFor([&] { return ArchivedFrames(archive) == 12; }, 10000));
        QVERIFY2(tool.EndsAfter(SIGINT, 10000), tool.said.constData());
        QCOMPARE(tool.process.exitCode(), 0);
        QVERIFY2(tool.said.contains("12 frames new in the SQLite archive "), tool.said.constData());
        QVERIFY2(!tool.said.contains("not archived"), tool.said.constData());
        QCOMPARE(Occurrences(tool.said, "disk full"), 1);
    }
};

QTEST_GUILESS_MAIN(LiveToolTest)
#include "LiveToolTest.moc"
