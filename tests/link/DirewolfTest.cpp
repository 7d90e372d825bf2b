/*
 * Integration tests that run the decode binary against a real Dire Wolf, a serial pseudo-terminal
 * pair and an SQLite archive. Each pass of synthetic telemetry frames is seeded by its pass
 * number, so the same frames can be built again and again. They are written as Dire Wolf monitor
 * text, turned into 9600-baud audio by gen_packets, and piped into a direwolf process that serves
 * KISS over TCP. The tool under test connects to it and writes JSON lines, a recording or an
 * archive. Every result is compared with what the file reader decodes from a KISS file of the same
 * frames, rounded the way JSON stores it.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <csignal>

#include "output/JsonlWriter.h"
#include "support/LoadFixture.h"

using namespace pelorin;

namespace {

using test::Bytes;

// Frames in each pass; the archive test's literal count of "6" rows matches this value.
constexpr int kFramesPerPass = 6;
// MonitorText copies each frame from this index on after its own header text, so bytes before it
// never reach Dire Wolf.
constexpr std::size_t kPayloadStart = 17;

// The telemetry frames of one pass, each with its own markers.
std::vector<Bytes> PassFrames(std::uint8_t pass) {
    std::vector<Bytes> frames;
    // Seeded by the pass number, so PassFrames(n) gives identical frames every time it is called:
    // the audio sent and the expected values come from separate calls.
    synth::Random random(pass);
    for (int i = 0; i < kFramesPerPass; ++i) {
        synth::TelemetryFrame frame;
        for (std::size_t byte = 0; byte < synth::TelemetryFrame::kPayloadLength; ++byte) {
            frame.Byte(byte, static_cast<std::uint8_t>(random.Next()));
        }
        // Byte 11 is overwritten with a marker unique to each frame while i stays below 16; for
        // example, pass 2, frame 3 gives 35.
        frames.push_back(frame.Byte(11, static_cast<std::uint8_t>(pass * 16 + i)).Build());
    }
    return frames;
}

// Dire Wolf's monitor text of the frames: the payload as it stands, with
// the bytes a text line cannot hold written as <0xNN>.
QByteArray MonitorText(const std::vector<Bytes>& frames) {
    QByteArray text;
    for (const Bytes& frame : frames) {
        text += "PELOR>QQ0AB:";
        for (std::size_t i = kPayloadStart; i < frame.size(); ++i) {
            const std::uint8_t byte = frame[i];
            // '<' is escaped too, so a literal one cannot be read as the start of a <0xNN>
            // sequence.
            if (byte == 0 || byte == '\n' || byte == '\r' || byte == '<') {
                // Two lowercase hex digits, zero-padded; for example, byte 10 gives "a", then
                // "0a", then "<0x0a>".
                text += QByteArray("<0x") + QByteArray::number(byte, 16).rightJustified(2, '0') + '>';
            } else {
                text += static_cast<char>(byte);
            }
        }
        text += '\n';
    }
    return text;
}

// The values a capture of the same frames gives when read from a file.
// The values as a JSON line holds them, read back: 15 significant digits.
std::array<double, kChannelCount> AsJsonWrites(const std::array<double, kChannelCount>& values) {
    // Each value is formatted with AppendJsonNumber and parsed back, so expected values compare
    // exactly (==) with values read out of a JSON line.
    std::array<double, kChannelCount> written{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string text;
        AppendJsonNumber(text, values[i]);
        written[i] = QByteArray::fromStdString(text).toDouble();
    }
    return written;
}

// Writes the frames into a temporary KISS file and loads it with the file reader. Records are
// numbered from 1, so the vector is in frame order.
std::vector<std::array<double, kChannelCount>> ExpectedValues(const std::vector<Bytes>& frames) {
    test::TempFolder folder;
    Bytes capture;
    for (const Bytes& frame : frames) synth::AppendKiss(capture, frame);
    const auto load = test::LoadFiles({folder.Write("expected.kss", capture)}, "kiss");
    std::vector<std::array<double, kChannelCount>> values;
    for (std::int32_t record = 1; record <= load.Store().RecordCount(); ++record) {
        values.push_back(AsJsonWrites(load.Store().At(record).Values));
    }
    return values;
}

// Port 0 lets the system pick a free port. The probe server closes when it goes out of scope,
// leaving the port for direwolf to bind.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Returns an empty list when the file cannot be opened. Empty pieces are dropped, so a trailing
// newline or a file still being written adds no line.
QList<QByteArray> Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// 11 is the length of "\"values\": [". The cells run up to the last ']' and are split on commas;
// channels with no cell stay 0. For example, "\"values\": [1.5, 2]" gives 1.5 and 2.
std::array<double, kChannelCount> ValuesOfLine(const QByteArray& line) {
    std::array<double, kChannelCount> values{};
    const qsizetype start = line.indexOf("\"values\": [") + 11;
    const QList<QByteArray> cells = line.mid(start, line.lastIndexOf(']') - start).split(',');
    for (std::size_t i = 0; i < values.size() && i < static_cast<std::size_t>(cells.size()); ++i) {
        values[i] = cells[static_cast<qsizetype>(i)].trimmed().toDouble();
    }
    return values;
}

QByteArray TimestampOfLine(const QByteArray& line) {
    // 14 is the length of "\"timestamp\": \""; the timestamp runs up to the next quote.
    const qsizetype start = line.indexOf("\"timestamp\": \"") + 14;
    return line.mid(start, line.indexOf('"', start) - start);
}

}  // namespace

class DirewolfTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder holds the files of every test case, so each case uses its own file
    // names in it.
    QTemporaryDir folder_;
    QString Path(const QString& name) const { return folder_.filePath(name); }

    // Writes the pass's monitor text to a file, renders it to a WAV file with gen_packets at 9600
    // baud, and waits up to 30 s. The tool's output is discarded, and the audio is empty if no WAV
    // file was written.
    QByteArray Audio(std::uint8_t pass) {
        QFile text(Path(QStringLiteral("pass%1.txt").arg(pass)));
        text.open(QIODevice::WriteOnly);
        text.write(MonitorText(PassFrames(pass)));
        text.close();
        const QString wav = Path(QStringLiteral("pass%1.wav").arg(pass));
        QProcess generator;
        generator.setStandardOutputFile(QProcess::nullDevice());
        generator.setStandardErrorFile(QProcess::nullDevice());
        generator.start(QStringLiteral("gen_packets"),
                        {QStringLiteral("-B"), QStringLiteral("9600"), QStringLiteral("-o"), wav, text.fileName()});
        generator.waitForFinished(30000);
        QFile audio(wav);
        audio.open(QIODevice::ReadOnly);
        return audio.readAll();
    }

    // Dire Wolf reading 9600-baud audio from its standard input and serving
    // KISS on the port; nullptr when it did not come up.
    std::unique_ptr<QProcess> StartDirewolf(quint16 port) {
        // Audio comes from standard input at 44100 Hz on a 9600-baud modem, and KISS is served on
        // the given port.
        QFile config(Path(QStringLiteral("direwolf.conf")));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("ADEVICE stdin null\nARATE 44100\nCHANNEL 0\nMODEM 9600\nKISSPORT %1\nAGWPORT 0\n")
                         .arg(port)
                         .toLatin1());
        config.close();
        auto direwolf = std::make_unique<QProcess>();
        // Merged channels, so the "KISS" line is found whichever stream direwolf prints it on.
        direwolf->setProcessChannelMode(QProcess::MergedChannels);
        direwolf->start(QStringLiteral("direwolf"),
                        {QStringLiteral("-c"), config.fileName(), QStringLiteral("-t"), QStringLiteral("0")});
        direwolf->waitForStarted();
        QByteArray said;
        // Output is gathered across reads, so a "KISS" split between two reads is still found; the
        // wait gives up after 10 s.
        if (!QTest::qWaitFor([&] { return (said += direwolf->readAll()).contains("KISS"); }, 10000)) return nullptr;
        return direwolf;
    }

    // Reads the file again on each poll until it holds at least count non-empty lines, for up to
    // 20 s.
    static bool WaitForLines(const QString& path, qsizetype count) {
        return QTest::qWaitFor([&] { return Lines(path).size() >= count; }, 20000);
    }

    // ::kill is used so any signal, including SIGINT, can be sent, not only those QProcess offers.
    static void Stop(QProcess& process, int signal) {
        ::kill(static_cast<pid_t>(process.processId()), signal);
        process.waitForFinished(10000);
    }

private slots:
    void initTestCase() {
        for (const char* tool : {"direwolf", "gen_packets", "socat"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                // A single missing tool skips every test case of the class.
                QSKIP("Dire Wolf or socat is not installed (tools/install-deps.sh installs them)");
            }
        }
        QVERIFY(folder_.isValid());
    }

    // Two passes over a Dire Wolf that is stopped and started again between
    // them on the same port: the tool reconnects by itself, writes every
    // record as it comes, and its recording reads back to the same records.
    void decodesLiveFromDirewolfOverTcpAndSurvivesARestart() {
        const quint16 port = FreePort();
        const QString jsonl = Path(QStringLiteral("live.jsonl"));
        const QString recording = Path(QStringLiteral("pass.kss"));
        auto direwolf = StartDirewolf(port);
        QVERIFY(direwolf != nullptr);
        QProcess tool;
        tool.start(QStringLiteral(PELORIN_DECODE_BINARY),
                   {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--jsonl"),
                    jsonl, QStringLiteral("--record-to"), recording});
        // readAllStandardError consumes what it returns, so this wait, and the one after the
        // restart, each see only output that is new since the last read.
        QVERIFY(QTest::qWaitFor([&] { return tool.readAllStandardError().contains("connected to"); }, 10000));
        // The WAV bytes go to direwolf's standard input, its configured audio device.
        direwolf->write(Audio(1));
        QVERIFY(WaitForLines(jsonl, kFramesPerPass));

        // direwolf comes back on the same port, so the tool must find it again without being
        // restarted.
        Stop(*direwolf, SIGTERM);
        direwolf = StartDirewolf(port);
        QVERIFY(direwolf != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return tool.readAllStandardError().contains("connected to"); }, 20000));
        direwolf->write(Audio(2));
        QVERIFY(WaitForLines(jsonl, 2 * kFramesPerPass));
        // SIGINT must give a normal exit with code 0, which also ends the JSON lines and the
        // recording.
        Stop(tool, SIGINT);
        Stop(*direwolf, SIGTERM);
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);

        const QList<QByteArray> lines = Lines(jsonl);
        QCOMPARE(lines.size(), 2 * kFramesPerPass);
        // Rebuilt from the same seeds, so the expected values follow the order of the frames sent,
        // pass 1 then pass 2.
        auto expected = ExpectedValues(PassFrames(1));
        const auto second = ExpectedValues(PassFrames(2));
        expected.insert(expected.end(), second.begin(), second.end());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // On failure the message shows the first 120 characters of the line.
            QVERIFY2(ValuesOfLine(lines[i]) == expected[static_cast<std::size_t>(i)], lines[i].left(120).constData());
        }
        // The recording, read back with the file reader, must give each record the same timestamp
        // and the same rounded values as its JSON line.
        const auto readBack = test::LoadFiles({recording.toStdString()}, "kiss");
        QCOMPARE(readBack.Store().RecordCount(), 2 * kFramesPerPass);
        for (std::int32_t record = 1; record <= readBack.Store().RecordCount(); ++record) {
            // Records count from 1 and lines from 0.
            const QByteArray& line = lines[record - 1];
            QCOMPARE(QByteArray::fromStdString(readBack.Store().At(record).Timestamp), TimestampOfLine(line));
            QVERIFY(AsJsonWrites(readBack.Store().At(record).Values) == ValuesOfLine(line));
        }
    }

    // Runs one query through the sqlite3 command-line tool and returns its trimmed output; rows
    // come out as pipe-separated columns.
    static QByteArray Sql(const QString& archive, const QString& query) {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {archive, query});
        sqlite.waitForFinished(10000);
        return sqlite.readAllStandardOutput().trimmed();
    }

    // With --archive each frame is in the archive as soon as it came: a
    // kill -9 right after keeps them all, with their values and their station.
    void addsEachLiveFrameToTheArchiveAsItComes() {
        const quint16 port = FreePort();
        const QString archive = Path(QStringLiteral("live.sqlite"));
        auto direwolf = StartDirewolf(port);
        QVERIFY(direwolf != nullptr);
        QProcess tool;
        tool.start(QStringLiteral(PELORIN_DECODE_BINARY),
                   {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--archive"),
                    archive, QStringLiteral("--station"), QStringLiteral("QK3WN")});
        QVERIFY(QTest::qWaitFor([&] { return tool.readAllStandardError().contains("connected to"); }, 10000));
        direwolf->write(Audio(4));
        // Polls the archive itself until all six frames of the pass are stored.
        QVERIFY(QTest::qWaitFor([&] { return Sql(archive, QStringLiteral("SELECT count(*) FROM frames")) == "6"; }, 20000));
        // SIGKILL allows no shutdown step, so everything checked below must already be on disk.
        Stop(tool, SIGKILL);
        Stop(*direwolf, SIGTERM);

        QCOMPARE(Sql(archive, QStringLiteral("PRAGMA integrity_check")), QByteArray("ok"));
        // DISTINCT folds every reception into a single row, so all of them must share one origin,
        // named by the listen address, and the station given with --station.
        QCOMPARE(Sql(archive, QStringLiteral("SELECT DISTINCT o.kind, o.name, s.name FROM receptions r JOIN origins o "
                                             "ON o.id = r.origin JOIN stations s ON s.id = r.station")),
                 QStringLiteral("3|127.0.0.1:%1|QK3WN").arg(port).toLatin1());
        const QString jsonl = Path(QStringLiteral("archived.jsonl"));
        QProcess reader;
        // A second run reads the archive back into JSON lines without any link.
        reader.start(QStringLiteral(PELORIN_DECODE_BINARY), {QStringLiteral("--archive"), archive,
                                                             QStringLiteral("--from-archive"), QStringLiteral("--jsonl"), jsonl});
        QVERIFY(reader.waitForFinished(20000));
        QCOMPARE(reader.exitCode(), 0);
        const QList<QByteArray> lines = Lines(jsonl);
        const auto expected = ExpectedValues(PassFrames(4));
        QCOMPARE(lines.size(), kFramesPerPass);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY(ValuesOfLine(lines[i]) == expected[static_cast<std::size_t>(i)]);
        }
    }

    // A serial TNC: a socat pseudo-terminal pair stands in for the cable.
    void decodesLiveFromASerialDevice() {
        const QString tncSide = Path(QStringLiteral("tnc"));
        const QString stationSide = Path(QStringLiteral("station"));
        QProcess socat;
        socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + tncSide,
                                              QStringLiteral("pty,raw,echo=0,link=") + stationSide});
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(tncSide) && QFile::exists(stationSide); }, 10000));
        const QString jsonl = Path(QStringLiteral("serial.jsonl"));
        QProcess tool;
        tool.start(QStringLiteral(PELORIN_DECODE_BINARY),
                   {QStringLiteral("--listen"), stationSide + QStringLiteral("@9600"), QStringLiteral("--jsonl"), jsonl});
        QVERIFY(QTest::qWaitFor([&] { return tool.readAllStandardError().contains("connected to"); }, 10000));
        const std::vector<Bytes> frames = PassFrames(3);
        Bytes kiss;
        for (const Bytes& frame : frames) synth::AppendKiss(kiss, frame);
        QFile tnc(tncSide);
        // Unbuffered, so the KISS bytes reach the pseudo-terminal at once.
        QVERIFY(tnc.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        tnc.write(reinterpret_cast<const char*>(kiss.data()), static_cast<qint64>(kiss.size()));
        QVERIFY(WaitForLines(jsonl, kFramesPerPass));
        Stop(tool, SIGTERM);
        socat.terminate();
        socat.waitForFinished(5000);
        // SIGTERM must also end the tool with code 0.
        QCOMPARE(tool.exitCode(), 0);
        const QList<QByteArray> lines = Lines(jsonl);
        const auto expected = ExpectedValues(frames);
        QCOMPARE(lines.size(), kFramesPerPass);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY(ValuesOfLine(lines[i]) == expected[static_cast<std::size_t>(i)]);
        }
    }
};

// A core application without a GUI provides the event loop that QTest::qWaitFor runs while it
// polls.
QTEST_GUILESS_MAIN(DirewolfTest)
#include "DirewolfTest.moc"
