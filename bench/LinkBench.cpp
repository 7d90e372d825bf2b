// The live link on the loopback: a KISS server made here plays the TNC.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <sys/resource.h>

#include "link/LiveSession.h"
#include "synth/CaptureSynth.h"

namespace {

using namespace pelorin;

QByteArray KissFrame(std::uint8_t marker) {
    const auto bytes = synth::KissEncode(synth::TelemetryFrame().Byte(11, marker).Build());
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A connected session and the server's end of the connection.
struct Connected {
    QTcpServer server;
    std::unique_ptr<TelemetryWorkspace> workspace = std::make_unique<TelemetryWorkspace>();
    std::unique_ptr<link::LiveSession> session;
    QTcpSocket* tnc = nullptr;

    explicit Connected(link::LiveSessionOptions options = {}) {
        server.listen(QHostAddress::LocalHost, 0);
        session = std::make_unique<link::LiveSession>(
            *workspace, *link::ParseLinkTarget(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())),
            std::move(options));
        session->Capture().StreamRecordsTo([this](const TelemetryRecord&) { ++records; });
        session->Start();
        while (!server.hasPendingConnections()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        tnc = server.nextPendingConnection();
        while (session->Link().CurrentState() != link::KissLink::State::Connected) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
    // Sleeps in the event loop until the records are there, as the window does.
    void WaitForRecords(std::int64_t count) {
        QEventLoop loop;
        const auto connection = QObject::connect(session.get(), &link::LiveSession::framesReceived, &loop, [&] {
            if (records >= count) loop.quit();
        });
        if (records < count) loop.exec();
        QObject::disconnect(connection);
    }
    std::int64_t records = 0;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// From the last byte of a frame written on the socket to its record decoded.
void BM_FrameToRecordLatency(benchmark::State& state) {
    Connected link;
    const QByteArray frame = KissFrame(1);
    for (auto _ : state) {
        const std::int64_t before = link.records;
        link.tnc->write(frame);
        link.tnc->flush();
        link.WaitForRecords(before + 1);
    }
}

// Sends 1000 frames in one go per iteration and waits for their records.
void SendBursts(Connected& link, benchmark::State& state) {
    QByteArray burst;
    for (int i = 0; i < 1000; ++i) burst += KissFrame(static_cast<std::uint8_t>(i));
    for (auto _ : state) {
        const std::int64_t before = link.records;
        link.tnc->write(burst);
        link.tnc->flush();
        link.WaitForRecords(before + 1000);
    }
}

// A burst of 1000 frames in one go: all of them become records.
void BM_BurstOf1000Frames(benchmark::State& state) {
    Connected link;
    SendBursts(link, state);
    state.counters["lost"] = static_cast<double>(link.session->Capture().Totals().PassedOverFrames());
}

// The same burst with every frame appended to a recording, one write each.
void BM_BurstOf1000FramesRecorded(benchmark::State& state) {
    QTemporaryDir folder;
    Connected link({"", folder.filePath(QStringLiteral("pass.kss")).toStdString()});
    SendBursts(link, state);
    state.counters["recorded"] = static_cast<double>(link.session->Recorder()->FramesRecorded());
}

// CPU time of a connected link with nothing arriving, over one second.
void BM_IdleLinkCpu(benchmark::State& state) {
    Connected link;
    for (auto _ : state) {
        const double before = CpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_ms_per_s"] = (CpuSeconds() - before) * 1000.0;
    }
}

BENCHMARK(BM_FrameToRecordLatency)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BurstOf1000Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstOf1000FramesRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleLinkCpu)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
