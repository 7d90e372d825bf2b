#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "link/LiveSession.h"

class QAction;
class QWidget;

namespace pelorin::ui {

struct TncConnection;
class TelemetryDocument;
class UserDialogs;
class WindowMemory;

// "Connect to TNC…" and "Disconnect": a live pass decoded as the frames
// arrive, each frame recorded to a capture file. The window keeps showing
// its load until the pass's first frame, then shows the pass, whose exports
// are named after it. Every change of the link is told in the status line,
// never in a message box: a pass goes on by itself while nobody is at the
// window.
class LinkController : public QObject {
    Q_OBJECT

public:
    // Dialogs open over `window`; frames are logged to `packetLogPath`.
    LinkController(TelemetryDocument& document, UserDialogs& dialogs, WindowMemory& memory, QString packetLogPath,
                   QWidget& window);
    ~LinkController() override;

    QAction* ConnectAction() const { return connect_; }
    QAction* DisconnectAction() const { return disconnect_; }
    bool IsConnected() const { return session_ != nullptr; }
    // The live pass, while connected.
    link::LiveSession* Session() const { return session_; }
    // Before a load replaces the live records: false when the user keeps the
    // link; otherwise the link is ended.
    bool MayLoadFiles();

signals:
    void linkStateChanged(pelorin::link::KissLink::State state, const QString& description);
    void countsChanged(qint64 frames, qint64 records);
    // A pass begins, before its first byte, or has ended: no frame of it
    // goes through its dispatcher after this.
    void passStarted(pelorin::link::LiveSession* session);
    void passEnded(pelorin::link::LiveSession* session);

public slots:
    void Disconnect();

private slots:
    void ChooseAndConnect();
    // Records or frames of the pass arrived.
    void OnFrames();
    void OnFramesReceived(qint64 frames, qint64 records);
    // The session's words are passed over: the recorder's error number says why.
    void OnRecordingFailed();

private:
    void Connect(const TncConnection& connection, qint64 startSeconds);
    // At the pass's first frame: the window's load becomes the pass.
    void ShowPassFromFirstFrame();
    // The document takes what the pass decoded since it last did.
    void CatchUpWithPass(const link::LiveSession& session);
    // The recording once it holds a frame; otherwise the pass's UTC start
    // in the recordings folder.
    QString ExportsNamedAfter(const link::LiveSession& session) const;
    // "path: reason", from the recorder's error number.
    static QString RecordingFailureText(const CaptureRecorder& recorder);
    void TellStoreFull();

    TelemetryDocument& document_;
    UserDialogs& dialogs_;
    WindowMemory& memory_;
    QString packetLogPath_;
    QWidget& window_;
    QAction* connect_ = nullptr;
    QAction* disconnect_ = nullptr;
    QPointer<link::LiveSession> session_;
    QString recordingPath_;
    // "…/pass-2026-12-13T0215Z": what the exports of a pass nothing was
    // recorded of are named after.
    QString unrecordedName_;
    // Told with every state of the link while the pass records into a file
    // that holds earlier passes; empty otherwise.
    QString appendsText_;
    // The pass decodes here; the document copies it from its first frame on.
    // Shared with the session, which may outlive the link's end by a moment.
    std::shared_ptr<TelemetryWorkspace> passWorkspace_;
    bool passShown_ = false;
    bool catchUpPending_ = false;
    bool storeFullTold_ = false;
};

}  // namespace pelorin::ui
