/*
 * Runs one live pass at a time: Connect makes a LiveSession that decodes into a fresh workspace
 * shared with it, while the document keeps its old load. The first frame begins a new load and
 * queues a catch-up; after that each batch copies the records the document lacks. Disconnect stops
 * the session, catches up once more if one is still queued, tells the totals and how recording
 * ended, and deletes the session later.
 */
#include "ui/LinkController.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "link/LiveSession.h"
#include "output/CaptureRecorder.h"
#include "ui/LoadSummary.h"
#include "ui/LocalPath.h"
#include "ui/TelemetryDocument.h"
#include "ui/UserDialogs.h"
#include "ui/WindowMemory.h"

namespace pelorin::ui {

LinkController::LinkController(TelemetryDocument& document, UserDialogs& dialogs, WindowMemory& memory,
                               QString packetLogPath, QWidget& window)
    : QObject(&window),
      document_(document),
      dialogs_(dialogs),
      memory_(memory),
      packetLogPath_(std::move(packetLogPath)),
      window_(window),
      connect_(new QAction(QStringLiteral("&Connect to TNC…"), this)),
      disconnect_(new QAction(QStringLiteral("D&isconnect"), this)) {
    connect_->setObjectName(QStringLiteral("MenuFileConnect"));
    disconnect_->setObjectName(QStringLiteral("MenuFileDisconnect"));
    disconnect_->setEnabled(false);
    connect(connect_, &QAction::triggered, this, &LinkController::ChooseAndConnect);
    connect(disconnect_, &QAction::triggered, this, &LinkController::Disconnect);
}

LinkController::~LinkController() {
    // A session still running when this object goes is stopped, without the totals Disconnect
    // tells.
    if (session_ != nullptr) session_->Stop();
}

bool LinkController::MayLoadFiles() {
    // Asks only while connected; a yes ends the pass before the load replaces its records.
    if (!IsConnected()) return true;
    if (!dialogs_.AskDisconnectFirst(&window_)) return false;
    Disconnect();
    return true;
}

void LinkController::ChooseAndConnect() {
    // The pass's UTC start: the recording's proposed name and, when nothing
    // is recorded, the exports' name.
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    TncConnection proposal = memory_.LastConnection();
    proposal.recordingName = FromLocalPath(RecordingFileName(start));
    const auto chosen = dialogs_.ChooseTncConnection(&window_, proposal);
    if (!chosen) return;
    memory_.RememberConnection(*chosen);
    // An earlier pass is ended before the new one starts, so two sessions never run at once.
    Disconnect();
    Connect(*chosen, start);
}

void LinkController::Connect(const TncConnection& connection, qint64 startSeconds) {
    recordingPath_ = connection.RecordingPath();
    // The recording's folder is made before the session opens the file; the unrecorded name is the
    // recording name's base in the recordings folder, or in the home folder when none is set.
    if (!recordingPath_.isEmpty()) QDir().mkpath(QFileInfo(recordingPath_).absolutePath());
    const QString folder = connection.recordingsFolder.isEmpty() ? QDir::homePath() : connection.recordingsFolder;
    unrecordedName_ =
        QDir(folder).filePath(QFileInfo(FromLocalPath(RecordingFileName(startSeconds))).completeBaseName());
    QDir().mkpath(folder);
    // Per-pass flags start clear, so the next pass again shows itself at its first frame and tells
    // a full store once.
    storeFullTold_ = false;
    passShown_ = false;
    catchUpPending_ = false;
    passWorkspace_ = std::make_shared<TelemetryWorkspace>();
    session_ = new link::LiveSession(*passWorkspace_, connection.target,
                                     {LocalPath(packetLogPath_), LocalPath(recordingPath_)}, this);
    // The session decodes into the workspace until it is deleted, later than
    // the link ends.
    connect(session_, &QObject::destroyed, [workspace = passWorkspace_] {});
    connect(session_, &link::LiveSession::recordsAppended, this, &LinkController::OnFrames);
    connect(session_, &link::LiveSession::framesReceived, this, &LinkController::OnFramesReceived);
    connect(session_, &link::LiveSession::stateChanged, this, &LinkController::linkStateChanged);
    // Bound with the document as context, so cutting the session from the document in Disconnect
    // removes this lambda too.
    connect(session_, &link::LiveSession::stateChanged, &document_,
            [this](link::KissLink::State, const QString& description) {
                document_.TellSummary(appendsText_.isEmpty() ? description : description + QStringLiteral("; ") + appendsText_);
            });
    connect(session_, &link::LiveSession::recordingFailed, this, &LinkController::OnRecordingFailed);
    // Cleared before Start, so a previous pass's appends text is never told with this one.
    appendsText_.clear();
    connect(session_, &link::LiveSession::recordingAppends, this, [this](const QString& text) { appendsText_ = text; });
    connect_->setEnabled(false);
    disconnect_->setEnabled(true);
    emit countsChanged(0, 0);
    emit passStarted(session_);
    session_->Start();
}

void LinkController::Disconnect() {
    if (session_ == nullptr) return;
    link::LiveSession* session = session_;
    // session_ is cleared first: the queued catch-up, OnRecordingFailed and the store-full check
    // all test it and do nothing once the pass is ending.
    session_ = nullptr;
    session->Stop();
    emit passEnded(session);
    QObject::disconnect(session, nullptr, this, nullptr);
    QObject::disconnect(session, nullptr, &document_, nullptr);
    // A first frame whose queued catch-up has not run yet would otherwise leave the document
    // without the pass's records.
    if (catchUpPending_) CatchUpWithPass(*session);
    const FileReport& totals = session->Capture().Totals();
    QString told = QStringLiteral("disconnected from %1: %2, %3")
                       .arg(session->Link().Target().Describe(),
                            Counted(totals.frames, QStringLiteral("frame"), QStringLiteral("frames")),
                            Counted(totals.records, QStringLiteral("record"), QStringLiteral("records")));
    if (const CaptureRecorder* recorder = session->Recorder(); recorder != nullptr) {
        if (!recorder->Failure().Ok()) {
            told += QStringLiteral("; recording stopped: ") + RecordingFailureText(*recorder);
        } else if (recorder->FramesRecorded() > 0) {
            told += (!appendsText_.isEmpty() ? QStringLiteral("; appended to the earlier passes in ")
                                                        : QStringLiteral("; recorded to ")) +
                    FromLocalPath(recorder->Path());
        }
    }
    session->deleteLater();
    document_.SetLive(false);
    connect_->setEnabled(true);
    disconnect_->setEnabled(false);
    emit linkStateChanged(link::KissLink::State::Stopped, told);
    document_.TellSummary(told);
}

void LinkController::ShowPassFromFirstFrame() {
    if (passShown_) return;
    passShown_ = true;
    // The recording is the load's file: no export may write over it.
    document_.BeginNewLoad(recordingPath_.isEmpty() ? QStringList() : QStringList{recordingPath_});
    document_.SetLive(true);
    // The views redraw for a new load once the event loop comes back to
    // them; the pass's records come after, as a load's do.
    catchUpPending_ = true;
    // Queued, so the catch-up runs after the views have handled the new load; it does nothing if
    // the link has ended or Disconnect already caught up.
    QMetaObject::invokeMethod(
        this, [this] { if (catchUpPending_ && session_ != nullptr) CatchUpWithPass(*session_); }, Qt::QueuedConnection);
}

void LinkController::CatchUpWithPass(const link::LiveSession& session) {
    catchUpPending_ = false;
    // Copies from one past the document's count up to the workspace's count: with 40 held and 45
    // decoded, records 41 to 45.
    document_.FollowPass(*passWorkspace_, document_.Records().RecordCount() + 1, passWorkspace_->Store.RecordCount());
    document_.Workspace().Shared.CurrentInputPath = LocalPath(ExportsNamedAfter(session));
}

QString LinkController::ExportsNamedAfter(const link::LiveSession& session) const {
    const CaptureRecorder* recorder = session.Recorder();
    return recorder != nullptr && recorder->FramesRecorded() > 0 ? recordingPath_ : unrecordedName_;
}

void LinkController::OnFrames() {
    ShowPassFromFirstFrame();
    // Every later call copies at once, unless the first call's queued catch-up is still waiting
    // and will take these records too.
    if (!catchUpPending_ && session_ != nullptr) CatchUpWithPass(*session_);
}

void LinkController::OnFramesReceived(qint64 frames, qint64 records) {
    // Frames that gave no record still add to the dump.
    if (frames > 0) OnFrames();
    emit countsChanged(frames, records);
    // Told once per pass, as soon as the totals count any frame the full store turned away.
    if (!storeFullTold_ && session_ != nullptr && session_->Capture().Totals().storeFullFrames > 0) TellStoreFull();
}

void LinkController::OnRecordingFailed() {
    const CaptureRecorder* recorder = session_ != nullptr ? session_->Recorder() : nullptr;
    if (recorder == nullptr) return;
    document_.TellSummary(QStringLiteral("recording stopped: ") + RecordingFailureText(*recorder));
}

QString LinkController::RecordingFailureText(const CaptureRecorder& recorder) {
    const FileResult& failure = recorder.Failure();
    // The words are made here from the error number. A failure kept without
    // one has no words to tell: never those of error 0, "Success".
    if (failure.Ok()) return FromLocalPath(recorder.Path()) + QStringLiteral(" could not be written");
    return QString::fromLocal8Bit(failure.Text().c_str());
}

void LinkController::TellStoreFull() {
    storeFullTold_ = true;
    const QString recorded = recordingPath_.isEmpty() ? QStringLiteral("newer records are not kept")
                                                      : QStringLiteral("recording goes on to ") + recordingPath_;
    // Tells whether records beyond the store's capacity are lost or still reach the recording.
    document_.TellSummary(QStringLiteral("store full with %1 records: ").arg(RecordStore::kCapacity) + recorded);
}

}  // namespace pelorin::ui
