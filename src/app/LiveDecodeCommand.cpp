#include "app/LiveDecodeCommand.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <sys/signalfd.h>
#include <unistd.h>

#include "app/DecodeCommand.h"
#include "link/LiveSession.h"
#include "output/JsonlWriter.h"
#include "telemetry/FileDescriptor.h"
#include "telemetry/FileResult.h"

namespace pelorin {
namespace {

constexpr std::string_view kProgram = "pelorin-decode: ";

// Records written one line at a time as they are decoded, each line in one
// write so a reader of the pipe or file never sees half a record.
class JsonLineStream {
public:
    bool Open(const std::string& path) {
        path_ = path == "-" ? "standard output" : path;
        if (path == "-") {
            fd_ = STDOUT_FILENO;
            return true;
        }
        // Appended: a stream never destroys what an earlier run wrote.
        owned_ = FileDescriptor(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
        fd_ = owned_.Get();
        if (fd_ < 0) failure_ = FileResult::Failed(errno, path_);
        return fd_ >= 0;
    }
    bool Write(std::int64_t position, const TelemetryRecord& record) {
        if (!failure_.Ok()) return false;
        line_.clear();
        AppendJsonLine(line_, position, record);
        if (const int code = WriteAllBytes(fd_, line_); code != 0) {
            failure_ = FileResult::Failed(code, path_);
            return false;
        }
        return true;
    }
    const FileResult& Failure() const { return failure_; }

private:
    std::string path_;
    FileDescriptor owned_;
    int fd_ = -1;
    FileResult failure_;
    std::string line_;
};

// SIGINT and SIGTERM end the event loop instead of the process, so the
// outputs are flushed and the summary is told. A signalfd needs no handler
// and no global state.
FileDescriptor WatchStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    return FileDescriptor(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
}

}  // namespace

int RunLiveDecodeCommand(const DecodeOptions& options, std::ostream& err) {
    if (TellOutputConflict(options, err)) return kExitUsage;
    const auto target = link::ParseLinkTarget(QString::fromStdString(*options.listen));
    if (!target) {
        err << kProgram << "--listen needs HOST:PORT or DEVICE[@BAUD], not " << *options.listen << '\n';
        return kExitUsage;
    }
    FileDescriptor stopSignalsFd = WatchStopSignals();
    int argc = 1;
    char name[] = "pelorin-decode";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QSocketNotifier stopNotifier(stopSignalsFd.Get(), QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);

    JsonLineStream jsonl;
    if (options.jsonlPath && !jsonl.Open(*options.jsonlPath)) {
        err << kProgram << jsonl.Failure().Text() << '\n';
        return kExitFailure;
    }
    auto workspace = std::make_unique<TelemetryWorkspace>();
    link::LiveSession session(*workspace, *target,
                              {options.packetLogPath.value_or(""), options.recordPath.value_or("")});
    std::int64_t position = 0;
    session.Capture().StreamRecordsTo([&](const TelemetryRecord& record) {
        const bool wasOk = jsonl.Failure().Ok();
        if (options.jsonlPath && !jsonl.Write(++position, record) && wasOk) {
            err << kProgram << jsonl.Failure().Text() << '\n' << std::flush;
        }
    });
    QObject::connect(&session, &link::LiveSession::stateChanged, [&](link::KissLink::State, const QString& text) {
        err << kProgram << text.toStdString() << '\n' << std::flush;
    });
    QObject::connect(&session, &link::LiveSession::recordingFailed, [&](const QString& reason) {
        err << kProgram << "recording stopped: " << reason.toStdString() << '\n' << std::flush;
    });
    session.Start();
    QCoreApplication::exec();
    session.Stop();

    const LoadReport& report = session.Capture().Report();
    err << report.SummaryText();
    bool ok = jsonl.Failure().Ok() && report.PacketLogFailures() == 0;
    if (const CaptureRecorder* recorder = session.Recorder()) {
        ok &= recorder->Failure().Ok();
        err << kProgram << recorder->FramesRecorded() << " frames recorded to " << recorder->Path() << '\n';
    }
    return ok ? kExitOk : kExitFailure;
}

}  // namespace pelorin
