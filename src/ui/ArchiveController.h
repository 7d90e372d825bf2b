#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "archive/ArchiveAccess.h"
#include "archive/ArchiveQueries.h"

class QAction;

namespace pelorin {
class CaptureReader;
class LiveArchiver;
}

namespace pelorin::link {
class LiveSession;
}

namespace pelorin::ui {

class ArchiveChoice;
class LinkController;
class LoadController;
class PassListDialog;
class TelemetryDocument;
class WindowMemory;

// The "Archive" menu's commands: "Add This Load" adds the files the last
// load read to the mission archive, and "Keep Every Load in the Archive"
// (remembered between runs) does so after every load. The add runs on a
// thread of its own, so the window answers meanwhile; the status line shows
// the file being added, then what the add came to or why it failed. With
// "Keep Every Live Pass in the Archive" (on until the user turns it off),
// the frames of each live pass are added as they come. "Passes…" lists the
// archive's passes; opening some loads them as a load of captures would.
class ArchiveUpgradeProgress;

class ArchiveController : public QObject {
    Q_OBJECT

public:
    ArchiveController(TelemetryDocument& document, LoadController& loads, const LinkController& links,
                      const ArchiveChoice& choice, WindowMemory& memory, QObject* parent);
    // Waits for the add running to stop after the file it reads.
    ~ArchiveController() override;

    QAction* AddLoadAction() const { return addLoad_; }
    QAction* KeepEveryLoadAction() const { return keepEveryLoad_; }
    QAction* KeepEveryLivePassAction() const { return keepEveryLivePass_; }
    QAction* KeepOtherStationsAction() const { return keepOtherStations_; }
    QAction* PassesAction() const { return passes_; }
    // The pass list, once shown.
    PassListDialog* PassList() const;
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
    // Shows the pass list, read anew.
    void ShowPasses();
    // Loads the passes (the union of their times) as one load; false where it
    // was refused (a load runs) or the archive could not be read, as the
    // status line tells.
    bool OpenPasses(const std::vector<pelorin::PassSummary>& passes);
    // Loads the pass that holds the record of that time (milliseconds since
    // 1970, UTC) and shows that record; false where no pass holds it.
    bool OpenPassAt(qint64 recordTimeMs);

signals:
    // An add has ended; its outcome is in the status line.
    void addFinished();
    // The archive gained frames: an add ended, or a live pass's batch was kept.
    void archiveGrew();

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
    // Where the archive is, for every command here.
    std::optional<ArchiveAccess> Access(QString& error) const;
    bool LoadPasses(std::vector<PassSummary> passes, std::optional<qint64> shownTime);
    // Lists the passes of the archive where it is now, on the list's thread.
    std::function<QString(std::vector<PassSummary>&)> PassLister() const;
    // Which archive the pass list shows: the local or the team's.
    QString PassListTitle() const;

    TelemetryDocument& document_;
    LoadController& loads_;
    const ArchiveChoice& choice_;
    WindowMemory& memory_;
    QAction* addLoad_ = nullptr;
    QAction* keepEveryLoad_ = nullptr;
    QAction* keepEveryLivePass_ = nullptr;
    QAction* keepOtherStations_ = nullptr;
    QAction* passes_ = nullptr;
    QPointer<PassListDialog> passList_;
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
    // An add's archive upgraded as it is opened, told with Cancel.
    ArchiveUpgradeProgress* upgrade_;
};

}  // namespace pelorin::ui
