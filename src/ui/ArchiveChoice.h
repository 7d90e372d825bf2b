#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <thread>

#include "archive/ArchiveAccess.h"

class QAction;
class QWidget;

namespace pelorin::ui {

class ArchiveQuestions;
class TelemetryDocument;
class WindowMemory;

// Which archive the window's adds, passes and charts use: the local one
// (as the tool finds it) until the user opens a team archive on a
// PostgreSQL server with "Open Team Archive…". The address is remembered
// (without a password) and offered the next time; a password the server
// asks for is asked of the user and kept for this run only, and a
// ~/.pgpass file works as PostgreSQL has it. The server is tried on a
// thread of its own; until it answers the archive in use stays, and a
// failure is told in one line.
class ArchiveChoice : public QObject {
    Q_OBJECT

public:
    ArchiveChoice(TelemetryDocument& document, WindowMemory& memory, ArchiveQuestions& questions, QWidget& window,
                  QObject* parent);
    // Waits for a server being tried to answer or give up.
    ~ArchiveChoice() override;

    QAction* OpenTeamArchiveAction() const { return openTeam_; }
    QAction* UseLocalArchiveAction() const { return useLocal_; }

    // The archive in use; nothing, with the reason in `error`, where the
    // local one has no place.
    std::optional<ArchiveAccess> Current(QString& error) const;
    bool UsesTeamArchive() const { return team_.has_value(); }
    bool IsTrying() const { return trying_.joinable(); }

public slots:
    // Asks for the address, then tries it.
    void OpenTeamArchive();
    void UseLocalArchive();

signals:
    // The archive in use is another now.
    void archiveChanged();
    // A try has ended, taken or not; its outcome is in the status line.
    void tryFinished();

private:
    void Try(ArchiveAccess access, bool askedForPassword);
    void FinishTry(const ArchiveAccess& access, const QString& name, const QString& failure, bool needsPassword,
                   bool askedForPassword);
    void UpdateEnabled();

    TelemetryDocument& document_;
    WindowMemory& memory_;
    ArchiveQuestions& questions_;
    QWidget& window_;
    QAction* openTeam_ = nullptr;
    QAction* useLocal_ = nullptr;
    std::optional<ArchiveAccess> team_;
    std::thread trying_;
};

}  // namespace pelorin::ui
