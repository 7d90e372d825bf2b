#pragma once

#include <QObject>

class QLineEdit;
class QScrollBar;

namespace pelorin::ui {

class TelemetryDocument;

// The record scroll bar and its counter "#position / count": they show the
// document's shown record, and moving the bar shows another.
class RecordStepper : public QObject {
    Q_OBJECT

public:
    RecordStepper(TelemetryDocument& document, QLineEdit& counter, QScrollBar& scroll);

private slots:
    void Follow();

private:
    TelemetryDocument& document_;
    QLineEdit& counter_;
    QScrollBar& scroll_;
};

}  // namespace pelorin::ui
