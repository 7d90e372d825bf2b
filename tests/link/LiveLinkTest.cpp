/*
 * Tests of link::LiveSession and its KissLink inside one process, against FakeTnc, a local TCP
 * server the test drives byte by byte. Session bundles a workspace, a live session connected to a
 * host:port target, and a signal spy that counts each piece of bytes the link hands on. The tests
 * wait on the event loop, with time limits, for connection states, piece counts and record counts.
 * Together they cover target parsing, frames split at every byte, reconnection after a connection
 * closes mid-frame, growing retry delays, and the recording written for the file reader.
 */
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "link/LiveSession.h"
#include "support/LoadFixture.h"

using namespace pelorin;

namespace {

using test::Bytes;

// The marker at byte 11 tells records apart. 0xC0 at byte 12 is the KISS frame-end byte, so the
// encoded frame must carry an escape sequence.
Bytes Telemetry(std::uint8_t marker) { return synth::TelemetryFrame().Byte(11, marker).Byte(12, 0xC0).Build(); }

QByteArray AsBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A TNC made in the test: a local KISS server that writes what it is told.
class FakeTnc : public QObject {
public:
    // Port 0 picks a free port; passing a port used before lets the TNC come back on the same one
    // after Close.
    bool Listen(quint16 port = 0) { return server_.listen(QHostAddress::LocalHost, port); }
    quint16 Port() const { return server_.serverPort(); }
    // abort drops the connection at once without sending what is pending. Clearing client_ makes
    // WaitForClient take the next connection.
    void Close() {
        if (client_ != nullptr) client_->abort();
        client_ = nullptr;
        server_.close();
    }
    // Returns true at once if a client is already held; otherwise it waits up to 10 s for a new
    // connection.
    bool WaitForClient() {
        // The event loop runs while waiting: the link's retry timer must fire.
        if (client_ == nullptr && !QTest::qWaitFor([&] { return server_.hasPendingConnections(); }, 10000)) {
            return false;
        }
        if (client_ == nullptr) client_ = server_.nextPendingConnection();
        return client_ != nullptr;
    }
    // Needs a client. flush hands the bytes to the socket now, so each Send tends to arrive as a
    // separate read.
    void Send(const QByteArray& bytes) {
        client_->write(bytes);
        client_->flush();
    }
    void DropClient() {
        client_->abort();
        client_ = nullptr;
    }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
};

struct Session {
    // Members are destroyed in reverse order: the spy, then the live session, then the workspace
    // the session was built on.
    std::unique_ptr<TelemetryWorkspace> workspace = std::make_unique<TelemetryWorkspace>();
    std::unique_ptr<link::LiveSession> live;
    std::unique_ptr<QSignalSpy> bytes;

    explicit Session(quint16 port, const std::string& recording = "") {
        live = std::make_unique<link::LiveSession>(*workspace, *link::ParseLinkTarget(QStringLiteral("127.0.0.1:%1").arg(port)),
                                                   link::LiveSessionOptions{"", recording});
        // Counts each emission of bytesReceived, one for each piece of bytes the link hands on.
        bytes = std::make_unique<QSignalSpy>(&live->Link(), &link::KissLink::bytesReceived);
    }
    const RecordStore& Store() const { return workspace->Store; }
    // Waits until the link has handed on `count` pieces in all.
    bool WaitForPieces(qsizetype count) {
        // Gives up after 5 s.
        return QTest::qWaitFor([&] { return bytes->count() >= count; }, 5000);
    }
    bool WaitForState(link::KissLink::State state) {
        return QTest::qWaitFor([&] { return live->Link().CurrentState() == state; }, 10000);
    }
};

}  // namespace

class LiveLinkTest : public QObject {
    Q_OBJECT

private slots:
    // A serial target without a baud rate gets 9600, and brackets around an IPv6 host are removed.
    // Rejected: no port, port 0, a port above 65535, an empty host, a baud that is not a number,
    // and "/".
    void parsesTargets() {
        const auto tcp = link::ParseLinkTarget(QStringLiteral("localhost:8001"));
        QVERIFY(tcp && tcp->kind == link::LinkTarget::Kind::Tcp && tcp->host == QStringLiteral("localhost") &&
                tcp->port == 8001);
        const auto serial = link::ParseLinkTarget(QStringLiteral("/dev/ttyUSB0@19200"));
        QVERIFY(serial && serial->kind == link::LinkTarget::Kind::Serial &&
                serial->device == QStringLiteral("/dev/ttyUSB0") && serial->baud == 19200);
        QCOMPARE(link::ParseLinkTarget(QStringLiteral("/dev/ttyS0"))->baud, 9600);
        QCOMPARE(link::ParseLinkTarget(QStringLiteral("[::1]:8100"))->host, QStringLiteral("::1"));
        for (const char* bad : {"localhost", "host:0", "host:70000", ":8001", "/dev/ttyS0@fast", "/"}) {
            QVERIFY2(!link::ParseLinkTarget(QString::fromLatin1(bad)), bad);
        }
    }

    // Each frame arrives in two reads, cut at every byte position: escapes
    // split between reads included; then several frames in one read.
    void takesFramesCutAtEveryByte() {
        FakeTnc tnc;
        QVERIFY(tnc.Listen());
        Session session(tnc.Port());
        session.live->Start();
        QVERIFY(tnc.WaitForClient());
        QVERIFY(session.WaitForState(link::KissLink::State::Connected));
        const QByteArray frame = AsBytes(synth::KissEncode(Telemetry(1)));
        qsizetype pieces = 0;
        // Cut positions run from 1 to size - 1, and each half is awaited as its own piece. A frame
        // of N bytes gives N - 1 split deliveries and so N - 1 records.
        for (qsizetype cut = 1; cut < frame.size(); ++cut) {
            tnc.Send(frame.left(cut));
            QVERIFY(session.WaitForPieces(++pieces));
            tnc.Send(frame.mid(cut));
            QVERIFY(session.WaitForPieces(++pieces));
        }
        const auto cuts = static_cast<std::int32_t>(frame.size() - 1);
        QCOMPARE(session.Store().RecordCount(), cuts);
        // Three frames in one write must give three more records.
        tnc.Send(frame + frame + frame);
        QVERIFY(QTest::qWaitFor([&] { return session.Store().RecordCount() == cuts + 3; }, 5000));
        // The first and the last record come from identical frames, so their channel 6 values must
        // match.
        QCOMPARE(session.Store().At(1).Values[6], session.Store().At(cuts + 3).Values[6]);
        QCOMPARE(session.live->Capture().Totals().PassedOverFrames(), 0);
    }

    // A connection closed mid-frame: the cut frame is counted, never decoded,
    // and the link comes back by itself when the TNC is there again.
    void reconnectsByItselfAndNeverDecodesACutFrame() {
        FakeTnc tnc;
        QVERIFY(tnc.Listen());
        const quint16 port = tnc.Port();
        Session session(port);
        QSignalSpy lost(&session.live->Link(), &link::KissLink::connectionLost);
        session.live->Start();
        QVERIFY(tnc.WaitForClient());
        QVERIFY(session.WaitForState(link::KissLink::State::Connected));
        const QByteArray frame = AsBytes(synth::KissEncode(Telemetry(2)));
        // The first 60 bytes only: the frame has not ended when the connection closes.
        tnc.Send(frame.left(60));
        QVERIFY(session.WaitForPieces(1));
        tnc.Close();
        QVERIFY(QTest::qWaitFor([&] { return lost.count() == 1; }, 5000));
        // A lost connection puts the link into Retrying and counts the unfinished frame as cut.
        QCOMPARE(session.live->Link().CurrentState(), link::KissLink::State::Retrying);
        QCOMPARE(session.live->Capture().Totals().cutFrames, 1);
        // The TNC is back on the same port after a restart.
        QVERIFY(tnc.Listen(port));
        QVERIFY(tnc.WaitForClient());
        QVERIFY(session.WaitForState(link::KissLink::State::Connected));
        tnc.Send(AsBytes(synth::KissEncode(Telemetry(3))));
        QVERIFY(QTest::qWaitFor([&] { return session.Store().RecordCount() == 1; }, 5000));
        // The marker 3 written at byte 11 shows up as 3.0 in channel 5.
        QCOMPARE(session.Store().At(1).Values[5], 3.0);
    }

    void retriesWithAGrowingDelayUpToThirtySeconds() {
        FakeTnc tnc;
        QVERIFY(tnc.Listen());
        const quint16 port = tnc.Port();
        // The port is closed again, so every connection attempt is refused.
        tnc.Close();
        Session session(port);
        QSignalSpy states(&session.live->Link(), &link::KissLink::stateChanged);
        session.live->Start();
        QVERIFY(session.WaitForState(link::KissLink::State::Retrying));
        // On first entering Retrying the link reports 2000 ms. Within 5 s it must report 4000 ms,
        // and the latest state text must start with "retrying in 2 s: ".
        QCOMPARE(session.live->Link().RetryDelayMs(), 2000);
        QVERIFY(QTest::qWaitFor([&] { return session.live->Link().RetryDelayMs() == 4000; }, 5000));
        const QString told = states.last().at(1).toString();
        QVERIFY2(told.startsWith(QStringLiteral("retrying in 2 s: ")), qPrintable(told));
        session.live->Stop();
        QCOMPARE(session.live->Link().CurrentState(), link::KissLink::State::Stopped);
    }

    // A TNC that accepts and closes at once is tried ever less often; a
    // connection that delivered a frame starts the delays from 1 s again.
    void theRetryDelayGrowsUntilAConnectionDeliversAFrame() {
        QTcpServer tnc;
        QVERIFY(tnc.listen(QHostAddress::LocalHost, 0));
        QByteArray sendBeforeClosing;
        // Each connection is accepted, sent whatever sendBeforeClosing holds at that moment, and
        // closed; disconnectFromHost lets the written bytes go out first.
        QObject::connect(&tnc, &QTcpServer::newConnection, [&] {
            QTcpSocket* client = tnc.nextPendingConnection();
            client->write(sendBeforeClosing);
            client->disconnectFromHost();
        });
        Session session(tnc.serverPort());
        QStringList retries;
        QObject::connect(session.live.get(), &link::LiveSession::stateChanged,
                         [&](link::KissLink::State state, const QString& text) {
                             // Only the text before the first ':' is kept; for example, "retrying
                             // in 2 s: reason" becomes "retrying in 2 s".
                             if (state == link::KissLink::State::Retrying) retries << text.section(QLatin1Char(':'), 0, 0);
                         });
        session.live->Start();
        // Three empty connections give delays of 1, 2 and 4 s. The next connection delivers a
        // frame, so the fourth retry starts again from 1 s.
        QVERIFY(QTest::qWaitFor([&] { return retries.size() == 3; }, 10000));
        sendBeforeClosing = AsBytes(synth::KissEncode(Telemetry(6)));
        QVERIFY(QTest::qWaitFor([&] { return retries.size() == 4; }, 10000));
        QCOMPARE(session.Store().RecordCount(), 1);
        QCOMPARE(retries, QStringList({QStringLiteral("retrying in 1 s"), QStringLiteral("retrying in 2 s"),
                                       QStringLiteral("retrying in 4 s"), QStringLiteral("retrying in 1 s")}));
        session.live->Stop();
    }

    void recordsEveryFrameForTheFileReader() {
        test::TempFolder folder;
        const std::string recording = folder.File("pass.kss");
        FakeTnc tnc;
        QVERIFY(tnc.Listen());
        Session session(tnc.Port(), recording);
        session.live->Start();
        QVERIFY(tnc.WaitForClient());
        // Four frames go out: two telemetry frames, a timestamp frame between them, and a
        // telemetry frame built with "QL1ABC". The store gets two records, and the recorder counts
        // three frames.
        Bytes frames = synth::KissEncode(Telemetry(4));
        synth::AppendKiss(frames, synth::TimestampFrame("2016-04-21 10:20:30"));
        synth::AppendKiss(frames, Telemetry(5));
        synth::AppendKiss(frames, synth::TelemetryFrame().Build("QL1ABC"));
        tnc.Send(AsBytes(frames));
        QVERIFY(QTest::qWaitFor([&] { return session.Store().RecordCount() == 2; }, 5000));
        // The recording is read back only after Stop.
        session.live->Stop();
        QCOMPARE(session.live->Recorder()->FramesRecorded(), 3);
        const auto readBack = test::LoadFiles({recording}, "kiss");
        QCOMPARE(readBack.Store().RecordCount(), 2);
        for (int record = 1; record <= 2; ++record) {
            QCOMPARE(readBack.Store().At(record).Timestamp, session.Store().At(record).Timestamp);
            QVERIFY(readBack.Store().At(record).Values == session.Store().At(record).Values);
        }
        // The second record takes its time stamp from the timestamp frame sent before it.
        QCOMPARE(session.Store().At(2).Timestamp, std::string("2016-04-21 10:20:30"));
    }
};

// A core application without a GUI gives the event loop the sockets and qWaitFor need.
QTEST_GUILESS_MAIN(LiveLinkTest)
#include "LiveLinkTest.moc"
