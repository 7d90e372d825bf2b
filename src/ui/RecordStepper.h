#pragma once

#include <QObject>

class QLineEdit;
class QScrollBar;

namespace pelorin::ui {

class TelemetryDocument;

// The record scroll bar and its counter "#position / count": they show the
// document's shown record, and moving the bar shows another. Both are named
// and described for screen readers.
class RecordStepper : public QObject {
    Q_OBJECT

public:
    RecordStepper(TelemetryDocument& document, QLineEdit& counter, QScrollBar& scroll);

private slots:
    void Follow();

private:
    // For screen readers: "record 20 of 40, 2026-12-13 02:15:00".
    void DescribeFor(int count, int newer);

    TelemetryDocument& document_;
    QLineEdit& counter_;
    QScrollBar& scroll_;
};

}  // namespace pelorin::ui
