/*
 * Moves frames into the archive that `ArchiveChoice` has in use and reads them back out. Files of
 * the last finished load are added on the `worker_` thread, once by hand or after every load while
 * "Keep Every Load" is checked. Only one add runs at a time; a load that finishes during an add
 * sets `addAfterThis_` and is added from `FinishAdd`. A live pass is archived by a `LiveArchiver`
 * that observes the session's capture from `passStarted` until `passEnded` or the next pass. The
 * pass list dialog and `OpenPassAt` read passes back, and `LoadPasses` loads them as a new load
 * through `LoadController`. Checked menu states are kept in `WindowMemory` under the keys below.
 */
#include "ui/ArchiveController.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/AddFilesToArchive.h"
#include "archive/ArchivedFrameReader.h"
#include "archive/LiveArchiver.h"
#include "archive/OpenArchive.h"
#include "archive/PassListText.h"
#include "output/DefaultPacketLogPath.h"
#include "link/LiveSession.h"
#include "telemetry/Utf8Text.h"
#include "ui/ArchiveChoice.h"
#include "ui/ArchiveUpgradeProgress.h"
#include "ui/LinkController.h"
#include "ui/LoadController.h"
#include "ui/LoadSummary.h"
#include "ui/LocalPath.h"
#include "ui/PassListDialog.h"
#include "ui/TelemetryDocument.h"
#include "ui/UserText.h"
#include "ui/WindowMemory.h"

namespace pelorin::ui {
namespace {

const QString kKeepEveryLoadKey = QStringLiteral("archive/keepEveryLoad");
const QString kKeepEveryLivePassKey = QStringLiteral("archive/keepEveryLivePass");
const QString kKeepOtherStationsKey = QStringLiteral("archive/keepOtherStations");

// What an add came to, for the status line.
QString OutcomeOf(const FilesAdded& added) {
    // An archive that did not open, or an add that failed, is told by its error alone, with no
    // counts.
    if (!added.added.Ok()) return UserText(added.added.error);
    QString text = QStringLiteral("Archive: %1 new, %2 already there")
                       .arg(Counted(added.counts.newFrames, QStringLiteral("frame"), QStringLiteral("frames")))
                       .arg(added.counts.knownFrames);
    // Only the first file that could not be read is named after the counts.
    for (const FileReport& file : added.report.Files()) {
        if (file.CouldNotRead()) return text + QStringLiteral("; ") + UserText(file.readFailure.Text());
    }
    return text;
}

// The archive for reading: a file that is not there is not made.
std::unique_ptr<MissionArchive> OpenToRead(const ArchiveAccess& access, QString& failure) {
    // The non-throwing form of `exists`; a path whose existence cannot be checked counts as not
    // there.
    std::error_code unknown;
    // Server addresses skip the file check, since they name no file.
    if (!IsServerArchive(access.location) && !std::filesystem::exists(access.location, unknown)) {
        failure = QStringLiteral("no archive yet at ") + FromLocalPath(access.location);
        return nullptr;
    }
    ArchiveResult opened;
    std::unique_ptr<MissionArchive> archive = access.Open(opened);
    if (archive == nullptr) failure = UserText(opened.error);
    return archive;
}

}  // namespace

ArchiveController::ArchiveController(TelemetryDocument& document, LoadController& loads,
                                     const LinkController& links, const ArchiveChoice& choice, WindowMemory& memory,
                                     QObject* parent)
    : QObject(parent),
      document_(document),
      loads_(loads),
      choice_(choice),
      memory_(memory),
      addLoad_(new QAction(QStringLiteral("&Add This Load"), this)),
      keepEveryLoad_(new QAction(QStringLiteral("Keep &Every Load in the Archive"), this)),
      keepEveryLivePass_(new QAction(QStringLiteral("Keep Every &Live Pass in the Archive"), this)),
      keepOtherStations_(new QAction(QStringLiteral("Keep &Other Stations' Frames Too"), this)),
      passes_(new QAction(QStringLiteral("&Passes…"), this)),
      upgrade_(new ArchiveUpgradeProgress(qobject_cast<QWidget*>(parent), this)) {
    passes_->setObjectName(QStringLiteral("MenuArchivePasses"));
    passes_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(passes_, &QAction::triggered, this, &ArchiveController::ShowPasses);
    addLoad_->setObjectName(QStringLiteral("MenuArchiveAddLoad"));
    connect(addLoad_, &QAction::triggered, this, &ArchiveController::AddThisLoad);
    keepEveryLoad_->setObjectName(QStringLiteral("MenuArchiveKeepEveryLoad"));
    keepEveryLoad_->setCheckable(true);
    // Defaults on first run: every load is off, every live pass is on, and other stations' frames
    // are off.
    keepEveryLoad_->setChecked(memory_.Value(kKeepEveryLoadKey, false).toBool());
    connect(keepEveryLoad_, &QAction::toggled, this, &ArchiveController::RememberKeepEveryLoad);
    keepEveryLivePass_->setObjectName(QStringLiteral("MenuArchiveKeepEveryLivePass"));
    keepEveryLivePass_->setCheckable(true);
    keepEveryLivePass_->setChecked(memory_.Value(kKeepEveryLivePassKey, true).toBool());
    connect(keepEveryLivePass_, &QAction::toggled, this, &ArchiveController::RememberKeepEveryLivePass);
    // Other stations' frames are kept, never decoded, only when asked for.
    keepOtherStations_->setObjectName(QStringLiteral("MenuArchiveKeepOtherStations"));
    keepOtherStations_->setCheckable(true);
    keepOtherStations_->setChecked(memory_.Value(kKeepOtherStationsKey, false).toBool());
    connect(keepOtherStations_, &QAction::toggled, this,
            [this](bool keep) { memory_.SetValue(kKeepOtherStationsKey, keep); });
    // Pass start and end drive the live archiver; a finished load offers its files; a records
    // reset forgets them.
    connect(&links, &LinkController::passStarted, this, &ArchiveController::ArchivePass);
    connect(&links, &LinkController::passEnded, this, &ArchiveController::EndPass);
    connect(&loads, &LoadController::loadFinished, this, &ArchiveController::TakeFinishedLoad);
    connect(&document, &TelemetryDocument::recordsReset, this, &ArchiveController::ForgetLoad);
    UpdateEnabled();
}

ArchiveController::~ArchiveController() {
    // Set before the join, so the worker's per-file callback returns false and the add stops
    // before its next file; the same flag goes to the upgrade notice.
    stopping_ = true;
    if (worker_.joinable()) worker_.join();
    // Pass archiving is finished after the worker is gone, and its observer is taken off the
    // session.
    StopArchivingPass();
}

QString ArchiveController::ArchiveLocation(QString& error) {
    // As bytes: a path in another encoding still names its file.
    const std::string location = ThisProgramArchivePath();
    // An empty path means neither variable named a folder; the caller gets an empty string and the
    // reason.
    if (location.empty()) {
        error = QStringLiteral("no folder for the default archive: neither XDG_DATA_HOME nor HOME names one "
                               "(set PELORIN_ARCHIVE)");
        return {};
    }
    return FromLocalPath(location);
}

QString ArchiveController::StationName() {
    const QString name = QSysInfo::machineHostName();
    // A host with no name still gives the archive a station to record.
    return name.isEmpty() ? QStringLiteral("this station") : name;
}

void ArchiveController::AddThisLoad() {
    // These guards keep `worker_` from being given a thread while one runs, and keep a load still
    // being read from being added.
    if (IsAdding() || loads_.IsLoading() || loadFiles_.isEmpty()) return;
    StartAdd(loadFiles_, loadReader_);
}

void ArchiveController::StartAdd(const QStringList& files, const CaptureReader* reader) {
    QString error;
    const std::optional<ArchiveAccess> access = choice_.Current(error);
    if (!access) {
        document_.TellSummary(error);
        return;
    }
    std::vector<std::string> paths;
    // Each file name becomes its local bytes, so files whose names are in another encoding can
    // still be opened.
    for (const QString& file : files) paths.push_back(LocalPath(file));
    // Frames are recorded as coming from a capture file, with an empty third field because no link
    // target is involved.
    const ArchiveCollector::Options options{StationName().toStdString(), ReceptionOrigin::CaptureFile, {},
                                            keepOtherStations_->isChecked()};
    // Cleared so that the new add's callback goes on.
    stopping_ = false;
    // The archive is opened, used and closed on the worker alone; the window
    // hears of it only through queued calls.
    worker_ = std::thread([this, paths = std::move(paths), reader, options, access = *access] {
        ArchiveResult opened;
        // The upgrade notice can be stopped by the same `stopping_` flag, and it is finished
        // whether or not the open worked.
        std::unique_ptr<MissionArchive> archive = access.Open(opened, upgrade_->Notice(stopping_));
        upgrade_->Finish();
        QString outcome;
        if (archive == nullptr) {
            outcome = UserText(opened.error);
        } else {
            const FilesAdded added =
                AddFilesToArchive(*archive, paths, reader, options, [this](const std::string& path) {
                    // Returning false stops the add before the file named in `path`.
                    if (stopping_) return false;
                    // Each file's name reaches the status line by a queued call, since this runs
                    // on the worker.
                    QMetaObject::invokeMethod(
                        this, [this, shown = FromLocalPath(path)] {
                            document_.TellStatus(QStringLiteral("Adding to the archive: ") + shown);
                        },
                        Qt::QueuedConnection);
                    return true;
                });
            outcome = OutcomeOf(added);
        }
        // Closed before the window hears the add has ended.
        archive.reset();
        QMetaObject::invokeMethod(this, [this, outcome] { FinishAdd(outcome); }, Qt::QueuedConnection);
    });
    UpdateEnabled();
}

void ArchiveController::FinishAdd(const QString& outcome) {
    // The worker has posted its last call, so the join returns at once and lets the next add
    // start.
    worker_.join();
    document_.TellSummary(outcome);
    UpdateEnabled();
    emit addFinished();
    // Emitted even when the add failed, so an open pass list is read again either way.
    emit archiveGrew();
    // At most one add is waiting; it takes `loadFiles_` as they are now, that is, the newest
    // load's files.
    if (addAfterThis_) {
        addAfterThis_ = false;
        AddThisLoad();
    }
}

void ArchiveController::TakeFinishedLoad() {
    // Taken even when not kept, so "Add This Load" can still add them later.
    loadFiles_ = loads_.LastReadFiles();
    loadReader_ = loads_.LastReader();
    UpdateEnabled();
    if (!keepEveryLoad_->isChecked() || loadFiles_.isEmpty()) return;
    if (IsAdding()) {
        // A second load finishing during the same add just keeps the flag set; only its files, the
        // newest, are added.
        addAfterThis_ = true;
    } else {
        AddThisLoad();
    }
}

void ArchiveController::ForgetLoad() {
    // The records shown are gone, so their files may no longer be added and a waiting add is
    // dropped.
    loadFiles_.clear();
    loadReader_ = nullptr;
    addAfterThis_ = false;
    UpdateEnabled();
}

void ArchiveController::RememberKeepEveryLoad(bool keep) { memory_.SetValue(kKeepEveryLoadKey, keep); }

void ArchiveController::RememberKeepEveryLivePass(bool keep) { memory_.SetValue(kKeepEveryLivePassKey, keep); }

void ArchiveController::ArchivePass(link::LiveSession* session) {
    // A new pass ends archiving of the one before, even when the new one is not kept.
    StopArchivingPass();
    if (!keepEveryLivePass_->isChecked()) return;
    QString error;
    const std::optional<ArchiveAccess> access = choice_.Current(error);
    if (!access) {
        document_.TellSummary(error);
        return;
    }
    // Live frames are recorded with the link target's description as the third field.
    const ArchiveCollector::Options options{StationName().toStdString(), ReceptionOrigin::LiveLink,
                                            session->Link().Target().Describe().toStdString(),
                                            keepOtherStations_->isChecked()};
    // Each news of the archive is told in the status line as it happens;
    // a failed add keeps its frames to try again, and the pass goes on.
    // An older archive is upgraded as the pass's first frames go in, told
    // in the status line: the pass cannot wait for a dialog.
    ArchiveNotice upgrading([this](const std::string& words) {
        // The news comes from the archiver's side, so it reaches the status line through a queued
        // call.
        QMetaObject::invokeMethod(this, [this, told = UserText(words)] { document_.TellSummary(told); },
                                  Qt::QueuedConnection);
    });
    // The archiver gets a way to open the archive, with its own copy of `access`, plus callbacks
    // for news and for each growth of the archive.
    passArchiver_ = std::make_unique<LiveArchiver>(
        [access = *access, upgrading](ArchiveResult& result) { return access.Open(result, upgrading); }, options,
        [this](const LiveArchiveNews& news) {
            QString told = UserText(LiveArchiveNewsText(news));
            if (news.kind == LiveArchiveNews::Kind::AddFailed) told += QStringLiteral("; the pass goes on");
            QMetaObject::invokeMethod(this, [this, told] { document_.TellSummary(told); }, Qt::QueuedConnection);
        },
        [this] { QMetaObject::invokeMethod(this, [this] { emit archiveGrew(); }, Qt::QueuedConnection); });
    pass_ = session;
    // The session only observes through this pointer; `passArchiver_` keeps ownership, and
    // `StopArchivingPass` clears the pointer before freeing it.
    session->Capture().ObserveFramesWith(passArchiver_.get());
}

void ArchiveController::EndPass(link::LiveSession* session) {
    // The end of some other session leaves the current pass's archiving alone.
    if (session == pass_) StopArchivingPass();
}

void ArchiveController::StopArchivingPass() {
    // The session may outlive this: it must not tell a gone observer.
    if (!pass_.isNull()) pass_->Capture().ObserveFramesWith(nullptr);
    pass_ = nullptr;
    if (passArchiver_ == nullptr) return;
    // Finished after the observer is detached, so no frame arrives while it finishes.
    const LiveArchiveOutcome outcome = passArchiver_->Finish();
    passArchiver_.reset();
    // Only frames left out are told of; a pass with every frame kept says nothing here.
    if (outcome.NotArchived() > 0) document_.TellSummary(UserText(NotArchivedText(outcome)));
}

PassListDialog* ArchiveController::PassList() const { return passList_; }

std::optional<ArchiveAccess> ArchiveController::Access(QString& error) const { return choice_.Current(error); }

std::function<QString(std::vector<PassSummary>&)> ArchiveController::PassLister() const {
    QString failure;
    const std::optional<ArchiveAccess> access = Access(failure);
    // The archive is chosen now, when the lister is made, and opened each time the lister runs;
    // the lister returns an empty string when listing worked, else the reason.
    return [access, failure](std::vector<PassSummary>& passes) {
        if (!access) return failure;
        QString failed;
        const std::unique_ptr<MissionArchive> archive = OpenToRead(*access, failed);
        if (archive == nullptr) return failed;
        // An empty filter and the default gap between records that splits passes.
        const ArchiveResult listed = ListPasses(*archive, {}, kDefaultPassGapMs, passes);
        return listed.Ok() ? QString() : UserText(listed.error);
    };
}

void ArchiveController::ShowPasses() {
    // The dialog is made once, on first use, as a child of the window, and kept after it is
    // closed.
    if (passList_ == nullptr) {
        passList_ = new PassListDialog(
            PassLister(), [this](const std::vector<PassSummary>& passes) { OpenPasses(passes); },
            qobject_cast<QWidget*>(parent()));
        passList_->setWindowTitle(PassListTitle());
        // The title follows the archive in use.
        connect(&choice_, &ArchiveChoice::archiveChanged, passList_, [this] { passList_->setWindowTitle(PassListTitle()); });
        // A closed list is read anew when shown again, not at each live batch.
        connect(this, &ArchiveController::archiveGrew, passList_, [this] {
            if (passList_->isVisible()) passList_->Refresh(PassLister());
        });
        // Another archive in use: its passes, shown or not.
        connect(&choice_, &ArchiveChoice::archiveChanged, passList_, [this] { passList_->Refresh(PassLister()); });
    } else {
        // A list opened again is read again from the archive.
        passList_->Refresh(PassLister());
    }
    passList_->show();
    passList_->raise();
    passList_->activateWindow();
}

QString ArchiveController::PassListTitle() const {
    QString error;
    const std::optional<ArchiveAccess> access = choice_.Current(error);
    // The local title also stands whenever `Current` gives nothing.
    if (!choice_.UsesTeamArchive() || !access) return QStringLiteral("Passes - local archive");
    return QStringLiteral("Passes - team archive ") + UserText(access->Shown());
}

bool ArchiveController::OpenPasses(const std::vector<PassSummary>& passes) {
    // No record time given, so `LoadPasses` shows the first record.
    return LoadPasses(passes, std::nullopt);
}

bool ArchiveController::OpenPassAt(qint64 recordTimeMs) {
    QString failure;
    const std::optional<ArchiveAccess> access = Access(failure);
    const std::unique_ptr<MissionArchive> archive = access ? OpenToRead(*access, failure) : nullptr;
    if (archive == nullptr) {
        document_.TellSummary(failure);
        return false;
    }
    PassSummary pass;
    const ArchiveResult found = FindPassAt(*archive, recordTimeMs, kDefaultPassGapMs, pass);
    if (!found.Ok()) {
        document_.TellSummary(UserText(found.error));
        return false;
    }
    // A found pass with no records means no pass covers that time.
    if (pass.records == 0) {
        document_.TellSummary(QStringLiteral("Archive: no pass holds a record of that time"));
        return false;
    }
    return LoadPasses({pass}, recordTimeMs);
}

bool ArchiveController::LoadPasses(std::vector<PassSummary> passes, std::optional<qint64> shownTime) {
    // An empty choice or a load still running returns false without telling anything.
    if (passes.empty() || loads_.IsLoading()) return false;
    QString failure;
    const std::optional<ArchiveAccess> access = Access(failure);
    const std::unique_ptr<MissionArchive> archive = access ? OpenToRead(*access, failure) : nullptr;
    if (archive == nullptr) {
        document_.TellSummary(failure);
        return false;
    }
    // Sorted by start time, so the export is named after the earliest pass; `passes` is taken by
    // value, so the caller's vector is untouched.
    std::sort(passes.begin(), passes.end(), [](const auto& a, const auto& b) { return a.startMs < b.startMs; });
    std::vector<TimeRange> ranges;
    for (const PassSummary& pass : passes) ranges.push_back({pass.startMs, pass.endMs});
    // Exports are named after the first pass, beside an archive file; the
    // archive itself is an input no export may overwrite.
    const bool isFile = !IsServerArchive(access->location);
    const QString location = FromLocalPath(access->location);
    // A server archive has no folder, so exports go to the home folder.
    const QString folder = isFile ? QFileInfo(location).absolutePath() : QDir::homePath();
    const QString name = QDir(folder).filePath(FromLocalPath(PassExportName(passes.front().startMs)));
    ArchivedFrameReader reader(*archive);
    ArchiveResult read;
    // A pass is looked at as the one before was: the channel charted stays.
    const int charted = document_.SelectedChannel();
    // The archive file is passed as a source, so no export is written over it; a server archive
    // passes none.
    const bool loaded = loads_.LoadFromSource(name, isFile ? QStringList{location} : QStringList{}, [&](CaptureLoad& load) {
        load.ReadFrom(LocalPath(name), [&](FrameDispatcher& dispatcher, FileReport& file) {
            // The read's result is kept by reference and checked only once the load has returned.
            read = reader.Read(ranges, dispatcher, file);
        });
    });
    if (!loaded) return false;
    if (!read.Ok()) {
        document_.TellSummary(UserText(read.error));
        return false;
    }
    const LoadSummary& summary = loads_.LastLoad();
    document_.TellSummary(QStringLiteral("Archive: %1, %2")
                              .arg(Counted(static_cast<qint64>(passes.size()), QStringLiteral("pass"), QStringLiteral("passes")),
                                   Counted(document_.Records().RecordCount(), QStringLiteral("record"),
                                           QStringLiteral("records"))) +
                          summary.Notes());
    // The channel taken before the load is selected again on the new records.
    document_.SelectChannel(charted);
    // The pass from its beginning, or at the record asked for.
    int shown = 1;
    // Example: record times {100, 200, 300} and `shownTime` 200 find position 1 and show record 2;
    // a time not among them shows record 1.
    if (shownTime) {
        const std::vector<std::int64_t>& times = reader.RecordTimes();
        const auto found = std::find(times.begin(), times.end(), *shownTime);
        if (found != times.end()) shown = static_cast<int>(found - times.begin()) + 1;
    }
    document_.ShowRecord(shown);
    return true;
}

void ArchiveController::UpdateEnabled() {
    // The same conditions `AddThisLoad` checks, so the action is enabled only when it would start
    // an add.
    addLoad_->setEnabled(!loadFiles_.isEmpty() && !IsAdding() && !loads_.IsLoading());
}

}  // namespace pelorin::ui
