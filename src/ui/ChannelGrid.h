#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "telemetry/ChannelTable.h"
#include "telemetry/TelemetryRecord.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace pelorin::ui {

class TelemetryDocument;

// The 63 channel rows of the "Telemetry" tab: selector button, value box
// and unit label per channel, in three columns of 21. Shows the document's
// selected channel and the values of its shown record. The boxes stay
// editable: a typed text stays until a shown record gives that box a value.
class ChannelGrid : public QWidget {
    Q_OBJECT

public:
    // `topTwips` is where the tab's page begins, counted from the tab
    // control's top; the rows are laid out from the tab control's top.
    ChannelGrid(int topTwips, const TelemetryDocument& document, char decimalSeparator, QWidget* parent);

    // The box's text as it stands, typed or shown.
    QString ValueText(std::size_t channel) const;

signals:
    void channelClicked(int channel);

private slots:
    void ClearValues();
    // The selected channel's box light yellow, every other one white; only
    // the selected button is switched on.
    void Highlight(int channel);
    void ShowRecordValues(int position);

private:
    void AddRow(std::size_t channel, int topTwips);
    // Names on the buttons and units on the labels.
    void InitChannelTable();
    void SetValueText(std::size_t channel, const QString& text);
    // "Battery 1 Volt [V]"; the name alone for a channel without a unit.
    static QString NameWithUnit(std::size_t channel);
    // The box's tooltip (name, unit, raw value) and its description for
    // screen readers (unit, record number, time), with or without a record.
    void TellNoValue(std::size_t channel);
    void TellValue(std::size_t channel, int position, const TelemetryRecord& record);
    // The attitude channels' boxes light grey while the record's attitude
    // control is off, black otherwise.
    void DimIdleAttitudeChannels(double adcsStatus);
    // Each box marked by its value's limit state (LimitTint).
    void MarkLimits(const TelemetryRecord& record);

    const TelemetryDocument& document_;
    char decimalSeparator_;

    std::array<QRadioButton*, kChannelCount> buttons_{};
    std::array<QLineEdit*, kChannelCount> boxes_{};
    std::array<QLabel*, kChannelCount> units_{};
    QButtonGroup* group_ = nullptr;
    std::array<std::optional<bool>, kChannelCount> dimmed_{};
};

}  // namespace pelorin::ui
