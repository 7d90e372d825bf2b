#include "ui/ArchiveController.h"

#include <QAction>
#include <QSysInfo>
#include <QtGlobal>
#include <memory>
#include <string>
#include <vector>

#include "archive/AddFilesToArchive.h"
#include "archive/OpenArchive.h"
#include "output/DefaultPacketLogPath.h"
#include "link/LiveSession.h"
#include "telemetry/Utf8Text.h"
#include "ui/LinkController.h"
#include "ui/LiveArchiver.h"
#include "ui/LoadController.h"
#include "ui/LocalPath.h"
#include "ui/TelemetryDocument.h"
#include "ui/WindowMemory.h"

namespace pelorin::ui {
namespace {

const QString kKeepEveryLoadKey = QStringLiteral("archive/keepEveryLoad");
const QString kKeepEveryLivePassKey = QStringLiteral("archive/keepEveryLivePass");
const QString kKeepOtherStationsKey = QStringLiteral("archive/keepOtherStations");

QString UserText(const std::string& text) { return QString::fromStdString(EscapeControlCharacters(text)); }

QString Counted(std::int64_t count, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// What an add came to, for the status line.
QString OutcomeOf(const FilesAdded& added) {
    if (!added.added.Ok()) return UserText(added.added.error);
    QString text = QStringLiteral("Archive: %1 new, %2 already there")
                       .arg(Counted(added.counts.newFrames, QStringLiteral("frame"), QStringLiteral("frames")))
                       .arg(added.counts.knownFrames);
    for (const FileReport& file : added.report.Files()) {
        if (file.CouldNotRead()) return text + QStringLiteral("; ") + UserText(file.readFailure.Text());
    }
    return text;
}

}  // namespace

ArchiveController::ArchiveController(TelemetryDocument& document, const LoadController& loads,
                                     const LinkController& links, WindowMemory& memory, QObject* parent)
    : QObject(parent),
      document_(document),
      loads_(loads),
      memory_(memory),
      addLoad_(new QAction(QStringLiteral("&Add This Load"), this)),
      keepEveryLoad_(new QAction(QStringLiteral("Keep &Every Load in the Archive"), this)),
      keepEveryLivePass_(new QAction(QStringLiteral("Keep Every &Live Pass in the Archive"), this)),
      keepOtherStations_(new QAction(QStringLiteral("Keep &Other Stations' Frames Too"), this)) {
    addLoad_->setObjectName(QStringLiteral("MenuArchiveAddLoad"));
    connect(addLoad_, &QAction::triggered, this, &ArchiveController::AddThisLoad);
    keepEveryLoad_->setObjectName(QStringLiteral("MenuArchiveKeepEveryLoad"));
    keepEveryLoad_->setCheckable(true);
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
    connect(&links, &LinkController::passStarted, this, &ArchiveController::ArchivePass);
    connect(&links, &LinkController::passEnded, this, &ArchiveController::EndPass);
    connect(&loads, &LoadController::loadFinished, this, &ArchiveController::TakeFinishedLoad);
    connect(&document, &TelemetryDocument::recordsReset, this, &ArchiveController::ForgetLoad);
    UpdateEnabled();
}

ArchiveController::~ArchiveController() {
    stopping_ = true;
    if (worker_.joinable()) worker_.join();
    StopArchivingPass();
}

QString ArchiveController::ArchiveLocation(QString& error) {
    // As bytes: a path in another encoding still names its file.
    const std::string location = ThisProgramArchivePath();
    if (location.empty()) {
        error = QStringLiteral("no folder for the default archive: neither XDG_DATA_HOME nor HOME names one "
                               "(set PELORIN_ARCHIVE)");
        return {};
    }
    return FromLocalPath(location);
}

QString ArchiveController::StationName() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("this station") : name;
}

void ArchiveController::AddThisLoad() {
    if (IsAdding() || loads_.IsLoading() || loadFiles_.isEmpty()) return;
    StartAdd(loadFiles_, loadReader_);
}

void ArchiveController::StartAdd(const QStringList& files, const CaptureReader* reader) {
    QString error;
    const QString location = ArchiveLocation(error);
    if (location.isEmpty()) {
        document_.TellSummary(error);
        return;
    }
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(LocalPath(file));
    const ArchiveCollector::Options options{StationName().toStdString(), ReceptionOrigin::CaptureFile, {},
                                            keepOtherStations_->isChecked()};
    stopping_ = false;
    // The archive is opened, used and closed on the worker alone; the window
    // hears of it only through queued calls.
    worker_ = std::thread([this, paths = std::move(paths), reader, options, where = LocalPath(location)] {
        ArchiveResult opened;
        std::unique_ptr<MissionArchive> archive = OpenMissionArchive(where, opened);
        QString outcome;
        if (archive == nullptr) {
            outcome = UserText(opened.error);
        } else {
            const FilesAdded added =
                AddFilesToArchive(*archive, paths, reader, options, [this](const std::string& path) {
                    if (stopping_) return false;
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
    worker_.join();
    document_.TellSummary(outcome);
    UpdateEnabled();
    emit addFinished();
    if (addAfterThis_) {
        addAfterThis_ = false;
        AddThisLoad();
    }
}

void ArchiveController::TakeFinishedLoad() {
    loadFiles_ = loads_.LastReadFiles();
    loadReader_ = loads_.LastReader();
    UpdateEnabled();
    if (!keepEveryLoad_->isChecked() || loadFiles_.isEmpty()) return;
    if (IsAdding()) {
        addAfterThis_ = true;
    } else {
        AddThisLoad();
    }
}

void ArchiveController::ForgetLoad() {
    loadFiles_.clear();
    loadReader_ = nullptr;
    addAfterThis_ = false;
    UpdateEnabled();
}

void ArchiveController::RememberKeepEveryLoad(bool keep) { memory_.SetValue(kKeepEveryLoadKey, keep); }

void ArchiveController::RememberKeepEveryLivePass(bool keep) { memory_.SetValue(kKeepEveryLivePassKey, keep); }

void ArchiveController::ArchivePass(link::LiveSession* session) {
    StopArchivingPass();
    if (!keepEveryLivePass_->isChecked()) return;
    QString error;
    const QString location = ArchiveLocation(error);
    if (location.isEmpty()) {
        document_.TellSummary(error);
        return;
    }
    const ArchiveCollector::Options options{StationName().toStdString(), ReceptionOrigin::LiveLink,
                                            session->Link().Target().Describe().toStdString(),
                                            keepOtherStations_->isChecked()};
    passArchiver_ = std::make_unique<LiveArchiver>(LocalPath(location), options, [this](const std::string& failure) {
        QMetaObject::invokeMethod(
            this, [this, told = UserText(failure)] { document_.TellSummary(told + QStringLiteral("; the pass goes on")); },
            Qt::QueuedConnection);
    });
    pass_ = session;
    session->Capture().ObserveFramesWith(passArchiver_.get());
}

void ArchiveController::EndPass(link::LiveSession* session) {
    if (session == pass_) StopArchivingPass();
}

void ArchiveController::StopArchivingPass() {
    // The session may outlive this: it must not tell a gone observer.
    if (!pass_.isNull()) pass_->Capture().ObserveFramesWith(nullptr);
    pass_ = nullptr;
    passArchiver_.reset();
}

void ArchiveController::UpdateEnabled() {
    addLoad_->setEnabled(!loadFiles_.isEmpty() && !IsAdding() && !loads_.IsLoading());
}

}  // namespace pelorin::ui
