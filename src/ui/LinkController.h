#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "link/LiveSession.h"

class QAction;
class QWidget;

namespace pelorin::ui {

struct TncConnection;
class TelemetryDocument;
class UserDialogs;
class WindowMemory;

// "Connect to TNC…" and "Disconnect": a live pass decoded into the
// document's store as the frames arrive, each frame recorded to a capture
// file. Every change of the link is told in the status line, never in a
// message box: a pass goes on by itself while nobody is at the window.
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

public slots:
    void Disconnect();

private slots:
    void ChooseAndConnect();
    void OnFramesReceived(qint64 frames, qint64 records);

private:
    void Connect(const TncConnection& connection);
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
    bool storeFullTold_ = false;
};

}  // namespace pelorin::ui
