/*
 * Shows an archive upgrade, run on a worker thread, in a progress dialog with Cancel. Notice
 * builds the callbacks the worker calls, and each one posts a queued call to this object's thread,
 * where Begin makes or reuses the dialog and Show moves its bar. The progress callback answers
 * whether to go on, from the atomic cancelled flag that Cancel sets and the caller's stopping
 * flag. Finish removes the dialog through a queued call as well, so it comes after any Begin or
 * Show already posted.
 */
#include "ui/ArchiveUpgradeProgress.h"

#include <QMetaObject>
#include <QProgressDialog>
#include <QWidget>

#include "ui/UserText.h"

namespace pelorin::ui {

ArchiveUpgradeProgress::ArchiveUpgradeProgress(QWidget* window, QObject* owner) : QObject(owner), window_(window) {}

ArchiveUpgradeProgress::~ArchiveUpgradeProgress() { delete dialog_; }

ArchiveNotice ArchiveUpgradeProgress::Notice(const std::atomic<bool>& stopping) {
    // Reset for each opening, so a Cancel pressed during an earlier opening does not stop this
    // one.
    cancelled_ = false;
    ArchiveNotice notice;
    notice.told = [this](const std::string& words) {
        // The words are turned into a QString on the worker and captured by value; the dialog
        // itself is only touched on this object's thread.
        QMetaObject::invokeMethod(this, [this, shown = UserText(words)] { Begin(shown); }, Qt::QueuedConnection);
    };
    notice.progress = [this, &stopping](int percent) {
        QMetaObject::invokeMethod(this, [this, percent] { Show(percent); }, Qt::QueuedConnection);
        // The answer reads the flags as they are now, even if the queued Show has not run yet;
        // false tells the upgrade to stop.
        return !cancelled_ && !stopping;
    };
    return notice;
}

void ArchiveUpgradeProgress::Finish() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (dialog_ != nullptr) dialog_->deleteLater();
            dialog_ = nullptr;
        },
        Qt::QueuedConnection);
}

void ArchiveUpgradeProgress::Begin(const QString& words) {
    // The first telling makes the dialog; later ones reuse it, with a new label and the bar back
    // at 0.
    if (dialog_ == nullptr) {
        dialog_ = new QProgressDialog(window_);
        dialog_->setObjectName(QStringLiteral("ArchiveUpgradeProgress"));
        dialog_->setWindowTitle(QStringLiteral("Upgrading the Archive"));
        dialog_->setRange(0, 100);
        // Shown at once; with no auto reset or close, reaching 100 neither hides nor resets it, so
        // only Finish removes it.
        dialog_->setMinimumDuration(0);
        dialog_->setAutoReset(false);
        dialog_->setAutoClose(false);
        connect(dialog_, &QProgressDialog::canceled, this, [this] {
            cancelled_ = true;
            // The dialog stays open after Cancel; the worker sees the flag at its next progress
            // call.
            if (dialog_ != nullptr) dialog_->setLabelText(dialog_->labelText() + QStringLiteral("\nCancelling…"));
        });
    }
    // The words start lower case, as the tool's do after its name.
    QString label = words;
    if (!label.isEmpty()) label[0] = label[0].toUpper();
    dialog_->setLabelText(label);
    dialog_->setAccessibleDescription(label);
    dialog_->setValue(0);
    dialog_->show();
}

void ArchiveUpgradeProgress::Show(int percent) {
    // Once cancelled, the bar no longer moves.
    if (dialog_ != nullptr && !cancelled_) dialog_->setValue(percent);
}

}  // namespace pelorin::ui
