#pragma once

#include <QWidget>
#include <optional>

#include "telemetry/ChartArchiveRange.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin::ui {

// The chart window's choice of source: "this load" or "archive", and over
// the archive its range (a relative one, or from/to typed in UTC); below,
// that a read is running, with a Cancel, and what the archive said.
class ArchiveChartControls : public QWidget {
    Q_OBJECT

public:
    explicit ArchiveChartControls(QWidget* parent);

    QComboBox& SourceBox() const { return *source_; }
    QComboBox& RangeBox() const { return *range_; }
    QLineEdit& FromBox() const { return *from_; }
    QLineEdit& ToBox() const { return *to_; }
    QPushButton& ShowTypedButton() const { return *showTyped_; }
    QPushButton& CancelButton() const { return *cancel_; }
    QLabel& WorkingLabel() const { return *working_; }
    QLabel& StatusLabel() const { return *status_; }
    QPushButton& LastPassButton() const { return *lastPass_; }

    bool ArchiveChosen() const;
    // The range chosen; nothing while the typed times are not two rising UTC
    // times (a date alone is its whole day).
    std::optional<ChartArchiveRange> Range() const;
    // Shows these without telling.
    void ShowArchiveChosen(bool archive);
    void ShowRange(const ChartArchiveRange& range);
    void ShowWorking(bool working);
    void ShowStatus(const QString& text);
    // Offers "last pass" where the range chosen holds no record.
    void OfferLastPass(bool offered);

signals:
    void sourceChosen(bool archive);
    void rangeChosen(const pelorin::ChartArchiveRange& range);
    void cancelClicked();

private:
    void ChooseTypedOrTell();
    void EnableRangeControls();

    QComboBox* source_ = nullptr;
    QComboBox* range_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QPushButton* showTyped_ = nullptr;
    QLabel* working_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* lastPass_ = nullptr;
};

}  // namespace pelorin::ui
