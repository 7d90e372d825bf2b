#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "telemetry/LimitExcursions.h"

class QAction;
class QWidget;

namespace pelorin::ui {

class ExcursionListDialog;
class LimitsDialog;
class TelemetryDocument;

// The window's limits: reads the limits file into the document, keeps the
// excursions of the load as records come, says in the status line how many
// channels of the shown record are out of limits and, during a live pass,
// tells each new excursion (also to a notifier, where the user asked for it).
// "Chart > Limits..." names the file and reloads it; "Chart > Out of
// Limits..." lists the excursions.
class LimitsController : public QObject {
    Q_OBJECT

public:
    // Tells a new excursion of a live pass outside the window (a desktop
    // notification); title and text.
    using Notifier = std::function<void(const QString&, const QString&)>;

    // Where the limits file is now: looked up at each reload, so a file the
    // user has put in place since is the one read.
    using LimitsFinder = std::function<QString()>;

    LimitsController(TelemetryDocument& document, LimitsFinder findLimits, char decimalSeparator, QWidget& window);

    QAction* LimitsAction() const { return limitsAction_; }
    QAction* OutOfLimitsAction() const { return outOfLimitsAction_; }
    // Checkable: new excursions of a live pass go to the notifier too.
    QAction* NotifyAction() const { return notifyAction_; }
    void SetNotifier(Notifier notifier) { notifier_ = std::move(notifier); }

    const QString& LimitsPath() const { return path_; }
    char DecimalSeparator() const { return decimalSeparator_; }
    // What reading the file came to: empty when it was read, else the fault.
    const QString& Problem() const { return problem_; }
    const std::vector<LimitExcursion>& Excursions() const;
    // The text of an excursion, as the tool prints it.
    QString ExcursionText(const LimitExcursion& excursion) const;


public slots:
    // Looks the limits file up and reads it (anew); a faulty file is told,
    // no limit is used and false returned.
    bool Reload();
    void ShowLimitsDialog();
    void ShowOutOfLimits();
    // After a load has told its summary: adds how many channels of the
    // shown record are out of limits, where any are.
    void AddToLoadSummary();

signals:
    void excursionsChanged();

private:
    void Recheck();
    void TakeRecords(int first, int last);
    void TellShownRecord(int position);

    TelemetryDocument& document_;
    LimitsFinder findLimits_;
    QString path_;
    char decimalSeparator_;
    QWidget& window_;
    QString problem_;
    std::optional<LimitExcursions> excursions_;
    QAction* limitsAction_ = nullptr;
    QAction* outOfLimitsAction_ = nullptr;
    QAction* notifyAction_ = nullptr;
    Notifier notifier_;
    QPointer<ExcursionListDialog> list_;
    QPointer<LimitsDialog> dialog_;
    // The status line says how many are out; it says when none are any more.
    bool toldOut_ = false;
};

}  // namespace pelorin::ui
