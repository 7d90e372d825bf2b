#include "ui/LinkController.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "link/LiveSession.h"
#include "output/CaptureRecorder.h"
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
      connect_(new QAction(QStringLiteral("Connect to TNC…"), this)),
      disconnect_(new QAction(QStringLiteral("Disconnect"), this)) {
    connect_->setObjectName(QStringLiteral("MenuFileConnect"));
    disconnect_->setObjectName(QStringLiteral("MenuFileDisconnect"));
    disconnect_->setEnabled(false);
    connect(connect_, &QAction::triggered, this, &LinkController::ChooseAndConnect);
    connect(disconnect_, &QAction::triggered, this, &LinkController::Disconnect);
}

LinkController::~LinkController() {
    if (session_ != nullptr) session_->Stop();
}

bool LinkController::MayLoadFiles() {
    if (!IsConnected()) return true;
    if (!dialogs_.AskDisconnectFirst(&window_)) return false;
    Disconnect();
    return true;
}

void LinkController::ChooseAndConnect() {
    TncConnection proposal = memory_.LastConnection();
    proposal.recordingName = FromLocalPath(RecordingFileName(QDateTime::currentSecsSinceEpoch()));
    const auto chosen = dialogs_.ChooseTncConnection(&window_, proposal);
    if (!chosen) return;
    memory_.RememberConnection(*chosen);
    Disconnect();
    Connect(*chosen);
}

void LinkController::Connect(const TncConnection& connection) {
    recordingPath_ = connection.RecordingPath();
    if (!recordingPath_.isEmpty()) QDir().mkpath(QFileInfo(recordingPath_).absolutePath());
    storeFullTold_ = false;
    // The recording is the load's file: no export may write over it.
    document_.BeginNewLoad(recordingPath_.isEmpty() ? QStringList() : QStringList{recordingPath_});
    document_.SetLive(true);
    session_ = new link::LiveSession(document_.Workspace(), connection.target,
                                     {LocalPath(packetLogPath_), LocalPath(recordingPath_)}, this);
    connect(session_, &link::LiveSession::recordsAppended, &document_, &TelemetryDocument::NoteRecordsAppended);
    connect(session_, &link::LiveSession::framesReceived, this, &LinkController::OnFramesReceived);
    connect(session_, &link::LiveSession::stateChanged, this, &LinkController::linkStateChanged);
    connect(session_, &link::LiveSession::stateChanged, &document_,
            [this](link::KissLink::State, const QString& description) { document_.TellSummary(description); });
    connect(session_, &link::LiveSession::recordingFailed, &document_, [this](const QString& reason) {
        document_.TellSummary(QStringLiteral("recording stopped: ") + reason);
    });
    connect_->setEnabled(false);
    disconnect_->setEnabled(true);
    emit countsChanged(0, 0);
    session_->Start();
}

void LinkController::Disconnect() {
    if (session_ == nullptr) return;
    link::LiveSession* session = session_;
    session_ = nullptr;
    session->Stop();
    const qint64 frames = session->Capture().Totals().frames;
    QString told = QStringLiteral("disconnected from %1: %2 frames, %3 records")
                       .arg(session->Link().Target().Describe())
                       .arg(frames)
                       .arg(session->Capture().Totals().records);
    if (const CaptureRecorder* recorder = session->Recorder(); recorder != nullptr && recorder->Failure().Ok()) {
        told += QStringLiteral("; recorded to ") + FromLocalPath(recorder->Path());
    }
    session->deleteLater();
    document_.SetLive(false);
    connect_->setEnabled(true);
    disconnect_->setEnabled(false);
    emit linkStateChanged(link::KissLink::State::Stopped, told);
    document_.TellSummary(told);
}

void LinkController::OnFramesReceived(qint64 frames, qint64 records) {
    emit countsChanged(frames, records);
    if (!storeFullTold_ && session_ != nullptr && session_->Capture().Totals().storeFullFrames > 0) TellStoreFull();
}

void LinkController::TellStoreFull() {
    storeFullTold_ = true;
    const QString recorded = recordingPath_.isEmpty() ? QStringLiteral("newer records are not kept")
                                                      : QStringLiteral("recording goes on to ") + recordingPath_;
    document_.TellSummary(QStringLiteral("store full with %1 records: ").arg(RecordStore::kCapacity) + recorded);
}

}  // namespace pelorin::ui
