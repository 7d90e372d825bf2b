#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

class QAction;

namespace pelorin {
class CaptureReader;
}

namespace pelorin::link {
class LiveSession;
}

namespace pelorin::ui {

class ArchiveChoice;
class LinkController;
class LiveArchiver;
class LoadController;
class TelemetryDocument;
class WindowMemory;

// The "Archive" menu's commands: "Add This Load" adds the files the last
// load read to the mission archive, and "Keep Every Load in the Archive"
// (remembered between runs) does so after every load. The add runs on a
// thread of its own, so the window answers meanwhile; the status line shows
// the file being added, then what the add came to or why it failed. With
// "Keep Every Live Pass in the Archive" (on until the user turns it off),
// the frames of each live pass are added as they come.
class ArchiveController : public QObject {
    Q_OBJECT

public:
    ArchiveController(TelemetryDocument& document, const LoadController& loads, const LinkController& links,
                      const ArchiveChoice& choice, WindowMemory& memory, QObject* parent);
    // Waits for the add running to stop after the file it reads.
    ~ArchiveController() override;

    QAction* AddLoadAction() const { return addLoad_; }
    QAction* KeepEveryLoadAction() const { return keepEveryLoad_; }
    QAction* KeepEveryLivePassAction() const { return keepEveryLivePass_; }
    QAction* KeepOtherStationsAction() const { return keepOtherStations_; }
    bool IsAdding() const { return worker_.joinable(); }

    // The archive's address: PELORIN_ARCHIVE, else archive.sqlite beside the
    // default packet log, as the tool has it; empty, with the reason in
    // `error`, where there is no such place.
    static QString ArchiveLocation(QString& error);
    // The name the window's receptions are kept under: this machine's.
    static QString StationName();

public slots:
    // Adds the files of the current load; refused while an add runs.
    void AddThisLoad();

signals:
    // An add has ended; its outcome is in the status line.
    void addFinished();

private slots:
    void TakeFinishedLoad();
    void ForgetLoad();
    void RememberKeepEveryLoad(bool keep);
    void RememberKeepEveryLivePass(bool keep);
    void ArchivePass(pelorin::link::LiveSession* session);
    // Adds the pass's frames still held; waits for at most one transaction.
    void EndPass(pelorin::link::LiveSession* session);

private:
    void StartAdd(const QStringList& files, const CaptureReader* reader);
    void FinishAdd(const QString& outcome);
    void UpdateEnabled();
    void StopArchivingPass();

    TelemetryDocument& document_;
    const LoadController& loads_;
    const ArchiveChoice& choice_;
    WindowMemory& memory_;
    QAction* addLoad_ = nullptr;
    QAction* keepEveryLoad_ = nullptr;
    QAction* keepEveryLivePass_ = nullptr;
    QAction* keepOtherStations_ = nullptr;
    // The load shown, while it is files the archive can read again.
    QStringList loadFiles_;
    const CaptureReader* loadReader_ = nullptr;
    // A load finished while an add ran: added after it.
    bool addAfterThis_ = false;
    std::thread worker_;
    std::atomic<bool> stopping_{false};
    // The pass being archived and what archives it.
    QPointer<link::LiveSession> pass_;
    std::unique_ptr<LiveArchiver> passArchiver_;
};

}  // namespace pelorin::ui
