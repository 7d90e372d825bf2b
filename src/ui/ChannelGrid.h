#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "telemetry/ChannelTable.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace pelorin::ui {

// The 63 channel rows of the "Telemetry" tab: selector button, value box
// and unit label per channel, in three columns of 21.
class ChannelGrid : public QWidget {
    Q_OBJECT

public:
    // `topTwips` is where the tab's page begins, counted from the tab
    // control's top; the rows are laid out from the tab control's top.
    ChannelGrid(int topTwips, QWidget* parent);

    // Names on the buttons and units on the labels.
    void InitChannelTable();
    void ClearValues();
    QString ValueText(std::size_t channel) const;
    void SetValueText(std::size_t channel, const QString& text);
    QString UnitText(std::size_t channel) const;
    QString NameText(std::size_t channel) const;
    // The selected channel's box light yellow, every other one white; only
    // the selected button is switched on.
    void Highlight(std::size_t channel);
    // The attitude-control boxes 33 to 62 light grey when the attitude
    // control is off, black otherwise.
    void DimAttitudeChannels(bool dimmed);

signals:
    void channelClicked(int channel);

private:
    void AddRow(std::size_t channel, int topTwips);

    std::array<QRadioButton*, kChannelCount> buttons_{};
    std::array<QLineEdit*, kChannelCount> boxes_{};
    std::array<QLabel*, kChannelCount> units_{};
    QButtonGroup* group_ = nullptr;
    std::optional<bool> dimmed_;
};

}  // namespace pelorin::ui
