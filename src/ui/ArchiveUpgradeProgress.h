#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

#include "archive/ArchiveTypes.h"

class QProgressDialog;
class QWidget;

namespace pelorin::ui {

// An archive brought up to this program's version while the window opens it
// on a worker: told in a progress dialog with Cancel over `window`, which
// stays in use. The notice it gives is called on the worker; the dialog is
// shown and moved on the window's thread, through queued calls.
class ArchiveUpgradeProgress : public QObject {
    Q_OBJECT

public:
    // `window` may be null: the dialog is then a window of its own.
    ArchiveUpgradeProgress(QWidget* window, QObject* owner);
    ~ArchiveUpgradeProgress() override;

    // For one opening: tells this of the upgrade, and stops it once Cancel
    // was pressed or `stopping` is set.
    ArchiveNotice Notice(const std::atomic<bool>& stopping);
    // The opening has ended, upgraded or not: the dialog goes.
    void Finish();

private:
    void Begin(const QString& words);
    void Show(int percent);

    QWidget* window_;
    QPointer<QProgressDialog> dialog_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace pelorin::ui
