/*
 * Holds the limits file's path and outcome, and an excursion tracker rebuilt whenever the document
 * resets its records or limits. Reload reads the file into the document, Recheck replays every
 * stored record into a fresh tracker, and appended records are fed on as they come, each new
 * excursion told during a live pass. The shown record's count of channels out of limits drives the
 * status line; both dialogs are made on first use and reused.
 */
#include "ui/LimitsController.h"

#include <QAction>
#include <QWidget>
#include <cerrno>

#include "output/LimitReport.h"
#include "output/LimitsFile.h"
#include "ui/ExcursionListDialog.h"
#include "ui/LimitsDialog.h"
#include "ui/LocalPath.h"
#include "ui/TelemetryDocument.h"

namespace pelorin::ui {
namespace {

QString OutOfLimitsText(std::size_t count) {
    return count == 1 ? QStringLiteral("1 channel out of limits")
                      : QStringLiteral("%1 channels out of limits").arg(count);
}

}  // namespace

// findLimits_ is declared before path_, so it has been moved in by the time path_ is set by
// calling it.
LimitsController::LimitsController(TelemetryDocument& document, LimitsFinder findLimits, char decimalSeparator,
                                   QWidget& window)
    : QObject(&window),
      document_(document),
      findLimits_(std::move(findLimits)),
      path_(findLimits_()),
      decimalSeparator_(decimalSeparator),
      window_(window),
      limitsAction_(new QAction(QStringLiteral("&Limits…"), this)),
      outOfLimitsAction_(new QAction(QStringLiteral("O&ut of Limits…"), this)),
      notifyAction_(new QAction(QStringLiteral("&Notify New Excursions While Live"), this)) {
    limitsAction_->setObjectName(QStringLiteral("MenuChartLimits"));
    connect(limitsAction_, &QAction::triggered, this, &LimitsController::ShowLimitsDialog);
    outOfLimitsAction_->setObjectName(QStringLiteral("MenuChartOutOfLimits"));
    connect(outOfLimitsAction_, &QAction::triggered, this, &LimitsController::ShowOutOfLimits);
    notifyAction_->setObjectName(QStringLiteral("MenuChartNotifyExcursions"));
    notifyAction_->setCheckable(true);
    connect(&document_, &TelemetryDocument::recordsReset, this, &LimitsController::Recheck);
    connect(&document_, &TelemetryDocument::limitsChanged, this, &LimitsController::Recheck);
    connect(&document_, &TelemetryDocument::recordsAppended, this, &LimitsController::TakeRecords);
    connect(&document_, &TelemetryDocument::shownRecordChanged, this, &LimitsController::TellShownRecord);
}

bool LimitsController::Reload() {
    path_ = findLimits_();
    FileResult read;
    std::optional<LimitSet> limits = ReadLimitsFile(LocalPath(path_), &read);
    problem_ = limits ? QString() : FromLocalPath(read.Text());
    // A faulty file gives no limits at all, never some of them.
    document_.SetLimits(limits ? std::move(*limits) : LimitSet{});
    // As for conf.ini, a file that is not there is no fault: the dialog names
    // it. A link to a missing file is one: the user chose limits that are not there.
    const bool faulty = !limits && !(read.code == ENOENT && read.what.empty());
    if (faulty) document_.TellSummary(QStringLiteral("Limits ") + problem_ + QStringLiteral("; no limits used"));
    if (dialog_) dialog_->Show(path_, problem_, document_.Limits().CheckedChannels().size());
    return !faulty;
}

const std::vector<LimitExcursion>& LimitsController::Excursions() const {
    static const std::vector<LimitExcursion> kNone;
    // Before the first Recheck no tracker exists, and callers get an empty list that outlives the
    // call.
    return excursions_ ? excursions_->Excursions() : kNone;
}

QString LimitsController::ExcursionText(const LimitExcursion& excursion) const {
    return QString::fromStdString(pelorin::ExcursionText(excursion, document_.Limits(), decimalSeparator_));
}

void LimitsController::Recheck() {
    // The tracker is rebuilt with the current limits and every record from position 1 to the
    // store's count is fed in again, so excursions found under other limits are dropped.
    excursions_.emplace(document_.Limits());
    TakeRecords(1, document_.Records().RecordCount());
    TellShownRecord(document_.ShownRecord());
}

void LimitsController::TakeRecords(int first, int last) {
    if (!excursions_) return;
    const std::size_t before = excursions_->Excursions().size();
    for (int position = first; position <= last; ++position) {
        excursions_->Take(position, document_.Records().At(position));
    }
    const auto& all = excursions_->Excursions();
    // Only excursions past the count taken before this batch are new; outside a live pass none are
    // announced.
    if (document_.Live()) {
        for (std::size_t i = before; i < all.size(); ++i) {
            const QString text = QStringLiteral("New excursion: ") + ExcursionText(all[i]);
            document_.TellStatus(text);
            if (notifyAction_->isChecked() && notifier_) notifier_(QStringLiteral("Pelorin out of limits"), text);
        }
    }
    if (all.size() != before || first <= last) emit excursionsChanged();
}

void LimitsController::TellShownRecord(int position) {
    if (!document_.HoldsRecord(position)) return;
    const std::size_t out = document_.Limits().CountOut(document_.Records().At(position));
    // While live, a new excursion's message must not be replaced at once.
    if (out > 0 && !document_.Live()) {
        document_.TellSummary(OutOfLimitsText(out));
        toldOut_ = true;
    } else if (out == 0 && toldOut_) {
        document_.TellSummary(QStringLiteral("All channels within limits"));
        toldOut_ = false;
    }
}

void LimitsController::AddToLoadSummary() {
    const int position = document_.ShownRecord();
    if (!document_.HoldsRecord(position)) return;
    const std::size_t out = document_.Limits().CountOut(document_.Records().At(position));
    if (out == 0) return;
    // Appends to the summary the load already put in the status line, and sets toldOut_ so a later
    // record within limits gets its all-clear.
    document_.TellSummary(document_.StatusText() + QStringLiteral("; ") + OutOfLimitsText(out));
    toldOut_ = true;
}

void LimitsController::ShowLimitsDialog() {
    // dialog_ is a QPointer, so a dialog that was destroyed is made anew; Reload, run by its
    // button, shows it again with the new outcome.
    if (!dialog_) {
        dialog_ = new LimitsDialog(&window_);
        connect(dialog_, &LimitsDialog::reloadRequested, this, &LimitsController::Reload);
    }
    dialog_->Show(path_, problem_, document_.Limits().CheckedChannels().size());
}

void LimitsController::ShowOutOfLimits() {
    if (!list_) {
        list_ = new ExcursionListDialog(*this, document_, &window_);
    }
    // Refreshed before showing, so a reopened list holds the excursions found since it was last
    // closed.
    list_->Refresh();
    list_->show();
    list_->raise();
    list_->activateWindow();
}

}  // namespace pelorin::ui
