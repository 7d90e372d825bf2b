#pragma once

#include <QDialog>

class QTableWidget;

namespace pelorin::ui {

class LimitsController;
class TelemetryDocument;

// "Out of Limits": every excursion of the load, one a row: channel, colour,
// first and last record and time, worst value. A click shows a record of
// it: the first or last where that cell was clicked, else the worst.
// Modeless, and kept up to date as records come.
class ExcursionListDialog : public QDialog {
    Q_OBJECT

public:
    ExcursionListDialog(const LimitsController& limits, TelemetryDocument& document, QWidget* parent);

    QTableWidget& Table() const { return *table_; }

public slots:
    void Refresh();

private:
    void ShowRecordOfCell(int row, int column);

    const LimitsController& limits_;
    TelemetryDocument& document_;
    QTableWidget* table_ = nullptr;
};

}  // namespace pelorin::ui
