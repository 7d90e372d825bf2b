#include "ui/ChannelGrid.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "telemetry/DisplayText.h"
#include "ui/FittingTextBox.h"
#include "ui/Latin1Text.h"
#include "ui/LimitTint.h"
#include "ui/TelemetryDocument.h"
#include "ui/Twips.h"
#include "ui/WidgetStyling.h"

namespace pelorin::ui {
namespace {

constexpr std::size_t kRowsPerColumn = 21;
constexpr int kFirstRowTwips = 480;
constexpr int kRowStepTwips = 240;
constexpr int kButtonX[] = {120, 3480, 6840};
constexpr int kBoxX[] = {1920, 5280, 8640};
constexpr int kUnitX[] = {2760, 6120, 9480};

const QColor kHighlight(255, 255, 192);
const QColor kDimmedText(192, 192, 192);

}  // namespace

ChannelGrid::ChannelGrid(int topTwips, const TelemetryDocument& document, char decimalSeparator, QWidget* parent)
    : QWidget(parent), document_(document), decimalSeparator_(decimalSeparator), group_(new QButtonGroup(this)) {
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        AddRow(channel, topTwips);
    }
    connect(group_, &QButtonGroup::idClicked, this, &ChannelGrid::channelClicked);
    connect(&document, &TelemetryDocument::recordsReset, this, &ChannelGrid::ClearValues);
    connect(&document, &TelemetryDocument::selectedChannelChanged, this, &ChannelGrid::Highlight);
    connect(&document, &TelemetryDocument::shownRecordChanged, this, &ChannelGrid::ShowRecordValues);
    connect(&document, &TelemetryDocument::limitsChanged, this, [this] { ShowRecordValues(document_.ShownRecord()); });
    InitChannelTable();
}

void ChannelGrid::AddRow(std::size_t channel, int topTwips) {
    const std::size_t column = channel / kRowsPerColumn;
    const int y = kFirstRowTwips + kRowStepTwips * static_cast<int>(channel % kRowsPerColumn) - topTwips;
    const QString index = QString::number(channel);

    auto* button = new QRadioButton(this);
    button->setObjectName(QStringLiteral("Option1_") + index);
    button->setGeometry(TwipsRect(kButtonX[column], y, 1695, 255));
    group_->addButton(button, static_cast<int>(channel));
    buttons_[channel] = button;

    auto* box = new FittingTextBox(this);
    box->setObjectName(QStringLiteral("Text1_") + index);
    box->setGeometry(TwipsRect(kBoxX[column], y, channel == 0 ? 1095 : 735, 285));
    box->setTextMargins(0, 0, 0, 0);
    SetPaletteColor(box, QPalette::Base, Qt::white);
    boxes_[channel] = box;

    auto* unit = new QLabel(this);
    unit->setObjectName(QStringLiteral("Label1_") + index);
    // Channel 0 has no unit: its label stands beyond the window.
    unit->setGeometry(TwipsRect(channel == 0 ? kBeyondWindowTwips : kUnitX[column], y, 495, 255));
    units_[channel] = unit;
}

void ChannelGrid::InitChannelTable() {
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        buttons_[channel]->setText(Latin1(ChannelTable::At(channel).name));
        units_[channel]->setText(Latin1(ChannelTable::At(channel).unit));
    }
}

void ChannelGrid::ClearValues() {
    for (QLineEdit* box : boxes_) {
        box->clear();
        LimitTint::Apply(box, LimitColour::Green, {});
    }
}

QString ChannelGrid::ValueText(std::size_t channel) const { return boxes_[channel]->text(); }

void ChannelGrid::SetValueText(std::size_t channel, const QString& text) {
    // Leaves the cursor and selection alone when nothing changes.
    if (boxes_[channel]->text() != text) boxes_[channel]->setText(text);
}

void ChannelGrid::Highlight(int channel) {
    const auto selected = static_cast<std::size_t>(channel);
    for (std::size_t other = 0; other < kChannelCount; ++other) {
        SetPaletteColor(boxes_[other], QPalette::Base, other == selected ? kHighlight : QColor(Qt::white));
    }
    buttons_[selected]->setChecked(true);
}

void ChannelGrid::ShowRecordValues(int position) {
    if (!document_.HoldsRecord(position)) {
        ClearValues();
        return;
    }
    const TelemetryRecord& record = document_.Records().At(position);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        // A named state without a text leaves the box as it was.
        if (const auto text = ChannelDisplayText(channel, record.Values[channel], decimalSeparator_)) {
            SetValueText(channel, QString::fromStdString(*text));
        }
    }
    DimIdleAttitudeChannels(record.Values[ChannelTable::kAdcsStatusChannel]);
    MarkLimits(record);
}

void ChannelGrid::MarkLimits(const TelemetryRecord& record) {
    const LimitSet& limits = document_.Limits();
    const auto verdicts = limits.CheckRecord(record);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        const std::string bound =
            LimitBoundText(limits, channel, verdicts[channel], record.Values[channel], decimalSeparator_);
        LimitTint::Apply(boxes_[channel], verdicts[channel].colour, QString::fromStdString(bound));
    }
}

void ChannelGrid::DimIdleAttitudeChannels(double adcsStatus) {
    for (std::size_t channel = ChannelTable::kFirstAttitudeChannel; channel < kChannelCount; ++channel) {
        const bool idle = ChannelTable::IsIdleAttitudeChannel(channel, adcsStatus);
        // Stepping through records must stay cheap: repaint only on a change.
        if (dimmed_[channel] == idle) continue;
        dimmed_[channel] = idle;
        SetPaletteColor(boxes_[channel], QPalette::Text, idle ? kDimmedText : QColor(Qt::black));
    }
}

}  // namespace pelorin::ui
