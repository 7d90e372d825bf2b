#pragma once

#include <QObject>
#include <functional>

class QAction;
class QScrollBar;
class QTabWidget;
class QWidget;

namespace pelorin::ui {

class TelemetryDocument;
class UserDialogs;

// The keys that step through the records while the "Telemetry" tab is on
// top, wherever the focus is: Left and Up one record back, Right and Down
// one on, Page Up and Page Down a page of the record scroll bar, Home and
// End to the first and the last. In a value box, the keys that move its
// text cursor stay the box's. "Go to Record" (Ctrl+G) asks for a number.
class RecordKeys : public QObject {
    Q_OBJECT

public:
    RecordKeys(TelemetryDocument& document, UserDialogs& dialogs, QTabWidget& tabs, const QScrollBar& scroll,
               QWidget& window);

    QAction* GoToRecordAction() const { return goToRecord_; }

private slots:
    void GoToRecord();

private:
    void AddStepKey(int key, const std::function<int()>& step);
    void StepBy(int step);

    TelemetryDocument& document_;
    UserDialogs& dialogs_;
    QTabWidget& tabs_;
    const QScrollBar& scroll_;
    QWidget& window_;
    QAction* goToRecord_ = nullptr;
};

}  // namespace pelorin::ui
