#include "app/LiveDecodeCommand.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <sys/signalfd.h>
#include <unistd.h>

#include "app/ArchiveLocation.h"
#include "app/DecodeCommand.h"
#include "app/LimitCheckCommand.h"
#include "archive/LiveArchiver.h"
#include "archive/OpenArchive.h"
#include "link/LiveSession.h"
#include "output/JsonlWriter.h"
#include "output/LimitReport.h"
#include "output/LineOutput.h"
#include "telemetry/FileDescriptor.h"
#include "telemetry/FileResult.h"
#include "telemetry/LimitExcursions.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

constexpr std::string_view kProgram = "pelorin-decode: ";

// The records of --jsonl, one line each as they are decoded, handed to a
// LineOutput so that a reader that stalls never stalls the pass: the event
// loop writes what was queued when the reader makes room, and opens a FIFO
// once it has a reader.
class JsonLineStream {
public:
    JsonLineStream(const std::string& path, std::ostream& err) : output_(path), err_(err) {
        openTimer_.setInterval(kOpenRetryMs);
        QObject::connect(&openTimer_, &QTimer::timeout, [this] { TryOpen(); });
    }
    // False when the output cannot be opened at all.
    bool Open() {
        if (TryOpen()) return true;
        if (!output_.Failure().Ok()) {
            err_ << kProgram << EscapeControlCharacters(output_.Failure().Text()) << '\n';
            return false;
        }
        err_ << kProgram << "waiting for a reader of " << output_.Name() << '\n' << std::flush;
        openTimer_.start();
        return true;
    }
    void Write(std::int64_t position, const TelemetryRecord& record) {
        line_.clear();
        AppendJsonLine(line_, position, record);
        const std::int64_t droppedBefore = output_.DroppedLines();
        output_.Write(line_);
        TellTrouble(droppedBefore);
        WatchForRoom();
    }
    // The end: what the reader did not take yet is given up, and told.
    bool Finish() {
        openTimer_.stop();
        output_.Finish();
        if (output_.DroppedLines() > 0) {
            err_ << kProgram << output_.DroppedLines() << " records not written to " << output_.Name()
                 << ": its reader did not take them\n";
        }
        return output_.Failure().Ok() && output_.DroppedLines() == 0;
    }

private:
    static constexpr int kOpenRetryMs = 200;

    bool TryOpen() {
        if (!output_.Open()) return false;
        openTimer_.stop();
        roomNotifier_ = std::make_unique<QSocketNotifier>(output_.Descriptor(), QSocketNotifier::Write);
        QObject::connect(roomNotifier_.get(), &QSocketNotifier::activated, [this] {
            output_.Flush();
            TellTrouble(output_.DroppedLines());
            WatchForRoom();
        });
        WatchForRoom();
        return true;
    }
    void WatchForRoom() {
        if (roomNotifier_ != nullptr) roomNotifier_->setEnabled(output_.HasPending() && output_.Failure().Ok());
    }
    // Each kind of trouble is told once, when it first happens.
    void TellTrouble(std::int64_t droppedBefore) {
        if (!output_.Failure().Ok() && !failureTold_) {
            failureTold_ = true;
            err_ << kProgram << EscapeControlCharacters(output_.Failure().Text()) << '\n' << std::flush;
        }
        if (output_.DroppedLines() > droppedBefore && !dropTold_) {
            dropTold_ = true;
            err_ << kProgram << output_.Name() << " is not read fast enough: records are dropped\n" << std::flush;
        }
    }

    LineOutput output_;
    std::ostream& err_;
    QTimer openTimer_;
    std::unique_ptr<QSocketNotifier> roomNotifier_;
    std::string line_;
    bool failureTold_ = false;
    bool dropTold_ = false;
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

// The archive is opened before the link, so that one that cannot be used
// ends the tool at once; a later try after a failure opens it anew.
std::unique_ptr<LiveArchiver> StartLiveArchiver(const DecodeOptions& options, QCoreApplication& application,
                                                std::string& name, std::ostream& err) {
    std::string error;
    const std::string location = ArchiveLocationOf(options, error);
    ArchiveResult opened = ArchiveResult::Failed(error);
    std::unique_ptr<MissionArchive> first;
    if (!location.empty()) {
        first = OpenMissionArchive(location, opened, {}, ArchiveUse::Write, [&err](const std::string& words) {
            err << kProgram << EscapeControlCharacters(words) << '\n' << std::flush;
        });
    }
    if (first == nullptr) {
        err << kProgram << EscapeControlCharacters(opened.error) << '\n';
        return nullptr;
    }
    name = first->Name();
    auto open = [location, first = std::make_shared<std::unique_ptr<MissionArchive>>(std::move(first))](
                    ArchiveResult& result) -> std::unique_ptr<MissionArchive> {
        if (*first != nullptr) return std::move(*first);
        return OpenMissionArchive(location, result);
    };
    // News comes on the archive's thread; standard error is written here.
    auto tell = [&application, &err](const LiveArchiveNews& news) {
        QMetaObject::invokeMethod(&application, [&err, text = LiveArchiveNewsText(news)] {
            err << kProgram << EscapeControlCharacters(text) << '\n' << std::flush;
        }, Qt::QueuedConnection);
    };
    return std::make_unique<LiveArchiver>(
        std::move(open),
        ArchiveCollector::Options{options.station.value_or(ThisStationName()), ReceptionOrigin::LiveLink,
                                  *options.listen, options.archiveOtherFrames},
        std::move(tell));
}

// The archive's part of the summary, naming only the files that really
// have the frames it lacks; false when frames were not archived.
bool TellArchived(const std::string& name, const LiveArchiveOutcome& outcome, const std::vector<std::string>& keptIn,
                  std::ostream& err) {
    err << kProgram << outcome.counts.newFrames << " frames new in the " << EscapeControlCharacters(name) << ", "
        << outcome.counts.knownFrames << " already there\n";
    if (outcome.NotArchived() == 0) return true;
    err << kProgram << EscapeControlCharacters(NotArchivedText(outcome));
    if (keptIn.empty()) {
        err << "; no file has them\n";
        return false;
    }
    err << "; they are in ";
    for (std::size_t i = 0; i < keptIn.size(); ++i) err << (i > 0 ? " and " : "") << EscapeControlCharacters(keptIn[i]);
    err << '\n';
    return false;
}

// The files this pass wrote every frame to that the archive may lack: the
// recording has every frame, the packet log the telemetry frames.
std::vector<std::string> FilesWithTheFrames(const DecodeOptions& options, const link::LiveSession& session,
                                            const LoadReport& report) {
    std::vector<std::string> files;
    const CaptureRecorder* recorder = session.Recorder();
    if (recorder != nullptr && recorder->Failure().Ok() && recorder->FramesRecorded() > 0) {
        files.push_back("the recording " + recorder->Path());
    }
    if (options.packetLogPath && report.PacketLogFailures() == 0 && !options.archiveOtherFrames) {
        files.push_back("the packet log " + *options.packetLogPath);
    }
    return files;
}

// The excursions the last record began, on standard error.
void TellNewExcursions(const LimitExcursions& excursions, std::size_t begun, const LimitSet& limits, std::ostream& err) {
    const auto& all = excursions.Excursions();
    for (std::size_t i = all.size() - begun; i < all.size(); ++i) {
        err << kProgram << "new excursion: " << ExcursionText(all[i], limits, '.') << '\n' << std::flush;
    }
}

}  // namespace

int RunLiveDecodeCommand(const OutputPlan& plan, std::ostream& err) {
    const DecodeOptions& options = plan.Options();
    const auto target = link::ParseLinkTarget(QString::fromStdString(*options.listen));
    if (!target) {
        err << kProgram << "--listen needs HOST:PORT or DEVICE[@BAUD], not " << *options.listen << '\n';
        return kExitUsage;
    }
    // A reader of standard output that goes away is told as a failed
    // output, not the end of the pass: the recording goes on.
    std::signal(SIGPIPE, SIG_IGN);
    FileDescriptor stopSignalsFd = WatchStopSignals();
    int argc = 1;
    char name[] = "pelorin-decode";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QSocketNotifier stopNotifier(stopSignalsFd.Get(), QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);

    auto workspace = std::make_unique<TelemetryWorkspace>();
    link::LiveSession session(*workspace, *target,
                              {options.packetLogPath.value_or(""), options.recordPath.value_or("")});
    // As an output that cannot be opened, a recording that cannot be made
    // ends the tool before it connects.
    if (!session.RecordingCanStart()) {
        err << kProgram << EscapeControlCharacters(session.Recorder()->Failure().Text()) << '\n';
        return kExitFailure;
    }
    std::unique_ptr<JsonLineStream> jsonl;
    if (options.jsonlPath) {
        jsonl = std::make_unique<JsonLineStream>(*options.jsonlPath, err);
        if (!jsonl->Open()) return kExitFailure;
    }
    // The archive takes what came at most a second later, on a thread of its
    // own: a burst, a full disk or another program's lock never holds up
    // the pass, nor a signal.
    std::unique_ptr<LiveArchiver> archiver;
    std::string archiveName;
    if (options.archiveGiven) {
        archiver = StartLiveArchiver(options, application, archiveName, err);
        if (archiver == nullptr) return kExitFailure;
        session.Capture().ObserveFramesWith(archiver.get());
    }
    // With --check-limits each excursion is told as it begins.
    const LimitSet* checked = plan.CheckedLimits();
    std::optional<LimitExcursions> excursions;
    if (checked != nullptr) excursions.emplace(*checked);
    std::int64_t position = 0;
    session.Capture().StreamRecordsTo([&](const TelemetryRecord& record) {
        ++position;
        if (jsonl != nullptr) jsonl->Write(position, record);
        const std::size_t begun = excursions ? excursions->Take(position, record) : 0;
        if (begun > 0) TellNewExcursions(*excursions, begun, *checked, err);
    });
    QObject::connect(&session, &link::LiveSession::stateChanged, [&](link::KissLink::State, const QString& text) {
        err << kProgram << text.toStdString() << '\n' << std::flush;
    });
    QObject::connect(&session, &link::LiveSession::recordingFailed, [&](const QString& reason) {
        err << kProgram << "recording stopped: " << reason.toStdString() << '\n' << std::flush;
    });
    QObject::connect(&session, &link::LiveSession::recordingAppends, [&](const QString& text) {
        err << kProgram << text.toStdString() << '\n' << std::flush;
    });
    session.Start();
    QCoreApplication::exec();
    session.Stop();

    const LoadReport& report = session.Capture().Report();
    // Standard error that shares a stalled standard output's pipe (2>&1)
    // may have refused a line; the summary is tried all the same.
    err.clear();
    err << report.SummaryText();
    bool ok = report.PacketLogFailures() == 0;
    if (jsonl != nullptr) ok &= jsonl->Finish();
    if (const CaptureRecorder* recorder = session.Recorder()) {
        ok &= recorder->Failure().Ok();
        err << kProgram << recorder->FramesRecorded() << " frames recorded to " << EscapeControlCharacters(recorder->Path()) << '\n';
    }
    if (archiver != nullptr) {
        session.Capture().ObserveFramesWith(nullptr);
        const LiveArchiveOutcome outcome = archiver->Finish();
        // What the archive's thread told last is written before the summary's end.
        QCoreApplication::sendPostedEvents();
        ok &= TellArchived(archiveName, outcome, FilesWithTheFrames(options, session, report), err);
    }
    if (!ok) return kExitFailure;
    return excursions ? ExitStatusOfColour(excursions->WorstColour()) : kExitOk;
}

}  // namespace pelorin
