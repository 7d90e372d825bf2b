/*
 * Keeps which archive is in use: a team archive held in `team_` once a server has opened, or else
 * the local archive that `Current` looks up each time it is asked. "Open Team Archive…" asks for
 * an address, and `Try` opens it on the `trying_` thread only to learn its name. A queued call
 * then brings `FinishTry` back to this object's thread, which joins the thread and may ask for a
 * password and try again. A try that opens makes `team_` the archive in use and emits
 * `archiveChanged`. `UpdateEnabled` keeps both actions in step with `IsTrying` and `team_`.
 */
#include "ui/ArchiveChoice.h"

#include <QAction>
#include <memory>
#include <string>

#include "archive/OpenArchive.h"
#include "telemetry/Utf8Text.h"
#include "ui/ArchiveController.h"
#include "ui/ArchiveQuestions.h"
#include "ui/LocalPath.h"
#include "ui/UserText.h"
#include "ui/TelemetryDocument.h"
#include "ui/WindowMemory.h"

namespace pelorin::ui {
namespace {

// Settings key under which the last address tried is kept between runs.
const QString kTeamAddressKey = QStringLiteral("archive/teamAddress");

}  // namespace

ArchiveChoice::ArchiveChoice(TelemetryDocument& document, WindowMemory& memory, ArchiveQuestions& questions,
                             QWidget& window, QObject* parent)
    : QObject(parent),
      document_(document),
      memory_(memory),
      questions_(questions),
      window_(window),
      openTeam_(new QAction(QStringLiteral("Open &Team Archive…"), this)),
      useLocal_(new QAction(QStringLiteral("Use the Lo&cal Archive"), this)) {
    openTeam_->setObjectName(QStringLiteral("MenuArchiveOpenTeam"));
    connect(openTeam_, &QAction::triggered, this, &ArchiveChoice::OpenTeamArchive);
    useLocal_->setObjectName(QStringLiteral("MenuArchiveUseLocal"));
    connect(useLocal_, &QAction::triggered, this, &ArchiveChoice::UseLocalArchive);
    UpdateEnabled();
}

ArchiveChoice::~ArchiveChoice() {
    // A std::thread destroyed while still joinable ends the program, so a try still running is
    // waited for here.
    if (trying_.joinable()) trying_.join();
}

std::optional<ArchiveAccess> ArchiveChoice::Current(QString& error) const {
    // A team archive, once taken, wins, and `error` is left untouched.
    if (team_) return team_;
    const QString local = ArchiveController::ArchiveLocation(error);
    // An empty location means `ArchiveLocation` has already put the reason in `error`.
    if (local.isEmpty()) return std::nullopt;
    // The local archive is opened with an empty second member, the one `FinishTry` fills with a
    // password for a server.
    return ArchiveAccess{LocalPath(local), {}};
}

void ArchiveChoice::OpenTeamArchive() {
    // `trying_` must not be given a new thread while the old one is still joinable.
    if (IsTrying()) return;
    const QString proposal = memory_.Value(kTeamAddressKey, QStringLiteral("postgresql://")).toString();
    const std::optional<QString> address = questions_.ChooseTeamArchive(&window_, proposal);
    if (!address) return;
    // Only a server address is tried; anything else gets a one-line summary and leaves the archive
    // in use as it was.
    if (!IsServerArchive(address->toStdString())) {
        document_.TellSummary(QStringLiteral("A team archive's address starts with postgresql://"));
        return;
    }
    // The first round goes without a password; the server's answer decides whether one is asked
    // for.
    Try(ArchiveAccess{address->toStdString(), {}}, false);
}

void ArchiveChoice::UseLocalArchive() {
    // Already on the local archive: no summary and no signal.
    if (!team_) return;
    team_.reset();
    QString error;
    const std::optional<ArchiveAccess> local = Current(error);
    // Tells the local path, or the reason the local archive has no place; `archiveChanged` is
    // emitted in either case.
    document_.TellSummary(local ? QStringLiteral("Archive: the local archive ") + FromLocalPath(local->location)
                                : error);
    UpdateEnabled();
    emit archiveChanged();
}

void ArchiveChoice::Try(ArchiveAccess access, bool askedForPassword) {
    document_.TellStatus(QStringLiteral("Opening the team archive ") + UserText(access.Shown()) + QStringLiteral("…"));
    // The lambda holds its own copy of `access`, password included, so nothing on this object is
    // read from the thread.
    trying_ = std::thread([this, access, askedForPassword] {
        ArchiveResult opened;
        std::unique_ptr<MissionArchive> archive = access.Open(opened);
        const QString name = archive ? UserText(archive->Name()) : QString();
        // The archive is opened only to learn its name and is closed at once on the thread.
        archive.reset();
        // Queued, so `FinishTry` runs on this object's thread and not on `trying_`.
        QMetaObject::invokeMethod(
            this,
            [this, access, name, failure = UserText(opened.error), needs = opened.needsPassword, askedForPassword] {
                FinishTry(access, name, failure, needs, askedForPassword);
            },
            Qt::QueuedConnection);
    });
    // Called once the thread exists, so `IsTrying` is true and both actions are greyed out.
    UpdateEnabled();
}

void ArchiveChoice::FinishTry(const ArchiveAccess& access, const QString& name, const QString& failure,
                              bool needsPassword, bool askedForPassword) {
    // The thread has already posted its result; joining it makes `IsTrying` false, so `Try` below
    // may start another.
    trying_.join();
    UpdateEnabled();
    const QString shown = QString::fromStdString(access.Shown());
    // Remembered whether or not the try opened.
    memory_.SetValue(kTeamAddressKey, shown);
    // The server asked for a password; one that did not open it is asked
    // for again, with the server's reason, until the user cancels.
    const bool passwordFailed = askedForPassword && name.isEmpty();
    // Example: the first round needs a password, so it is asked for with no reason; a second round
    // with a wrong password leaves `name` empty and it is asked for again with the server's
    // failure. Cancelling falls through to the failure summary below.
    if ((needsPassword && !askedForPassword) || passwordFailed) {
        const std::optional<QString> password =
            questions_.AskPassword(&window_, shown, passwordFailed ? failure : QString());
        if (password) {
            Try(ArchiveAccess{access.location, password->toStdString()}, true);
            // This round ends without `tryFinished`; the round started here emits it when it ends.
            return;
        }
    }
    if (name.isEmpty()) {
        // `team_` is unchanged, so the earlier team archive or the local one stays in use.
        document_.TellSummary(failure + QStringLiteral("; the archive in use stays"));
    } else {
        team_ = access;
        document_.TellSummary(QStringLiteral("Archive: ") + name);
        UpdateEnabled();
        emit archiveChanged();
    }
    emit tryFinished();
}

void ArchiveChoice::UpdateEnabled() {
    openTeam_->setEnabled(!IsTrying());
    // "Use the Local Archive" has a use only while a team archive is in use and no try runs.
    useLocal_->setEnabled(!IsTrying() && team_.has_value());
}

}  // namespace pelorin::ui
