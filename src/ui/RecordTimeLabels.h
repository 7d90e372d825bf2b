#pragma once

#include <QObject>

class QLabel;

namespace pelorin::ui {

class TelemetryDocument;

// The shown record's time stamp, and the on-board time of its channel 0 in
// a label beyond the window's edge; both empty while no record is shown.
class RecordTimeLabels : public QObject {
    Q_OBJECT

public:
    RecordTimeLabels(const TelemetryDocument& document, QLabel& timestamp, QLabel& boardTime);

private slots:
    void ShowRecordTimes(int position);

private:
    const TelemetryDocument& document_;
    QLabel& timestamp_;
    QLabel& boardTime_;
};

}  // namespace pelorin::ui
