/*
 * Builds the channel table of the telemetry page and keeps it in step with the document. The
 * constructor lays out one row per channel, each with a radio button, a value box and a unit
 * label. It then connects the document's reset, selection, shown-record and limits signals to the
 * slots that redraw the rows. Each shown record fills the boxes with display text and updates
 * their tooltips and screen-reader descriptions. It also greys the attitude channels that are idle
 * and tints every box by its limit verdict.
 */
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

// A channel's column is channel / 21, used as an index into the three-entry x tables below, so the
// channel table must fit in three columns.
constexpr std::size_t kRowsPerColumn = 21;
constexpr int kFirstRowTwips = 480;
constexpr int kRowStepTwips = 240;
// Left edges per column of the button, value box and unit label, in the units TwipsRect takes.
constexpr int kButtonX[] = {120, 3480, 6840};
constexpr int kBoxX[] = {1920, 5280, 8640};
constexpr int kUnitX[] = {2760, 6120, 9480};

// Pale blue: apart from the yellow and red of values out of limits.
const QColor kHighlight(204, 228, 255);
const QColor kDimmedText(192, 192, 192);

}  // namespace

// The rows are built before the signals are connected, and the names are filled in afterwards,
// because InitChannelTable writes into the widgets that AddRow creates.
ChannelGrid::ChannelGrid(int topTwips, const TelemetryDocument& document, char decimalSeparator, QWidget* parent)
    : QWidget(parent), document_(document), decimalSeparator_(decimalSeparator), group_(new QButtonGroup(this)) {
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        AddRow(channel, topTwips);
    }
    // The group's id for each button is its channel number (set in AddRow), so the click signal
    // passes the channel straight on.
    connect(group_, &QButtonGroup::idClicked, this, &ChannelGrid::channelClicked);
    connect(&document, &TelemetryDocument::recordsReset, this, &ChannelGrid::ClearValues);
    connect(&document, &TelemetryDocument::selectedChannelChanged, this, &ChannelGrid::Highlight);
    connect(&document, &TelemetryDocument::shownRecordChanged, this, &ChannelGrid::ShowRecordValues);
    // New limits change the tints and bound texts, so the shown record is drawn again.
    connect(&document, &TelemetryDocument::limitsChanged, this, [this] { ShowRecordValues(document_.ShownRecord()); });
    InitChannelTable();
}

void ChannelGrid::AddRow(std::size_t channel, int topTwips) {
    const std::size_t column = channel / kRowsPerColumn;
    // Channel 23, for example, falls in column 1 and row 2, so y = 480 + 240 * 2 - topTwips = 960
    // - topTwips, and its button stands at x 3480.
    const int y = kFirstRowTwips + kRowStepTwips * static_cast<int>(channel % kRowsPerColumn) - topTwips;
    const QString index = QString::number(channel);

    auto* button = new QRadioButton(this);
    button->setObjectName(QStringLiteral("Option1_") + index);
    button->setGeometry(TwipsRect(kButtonX[column], y, 1695, 255));
    // The id equals the channel, which is how idClicked reports it.
    group_->addButton(button, static_cast<int>(channel));
    buttons_[channel] = button;

    auto* box = new FittingTextBox(this);
    box->setObjectName(QStringLiteral("Text1_") + index);
    // Channel 0's box is wider than the others: 1095 against 735.
    box->setGeometry(TwipsRect(kBoxX[column], y, channel == 0 ? 1095 : 735, 285));
    box->setTextMargins(0, 0, 0, 0);
    // One Tab stop for the table, its channel buttons; the boxes are read, not typed in.
    box->setFocusPolicy(Qt::ClickFocus);
    // White is also what Highlight sets on every box that is not selected.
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
        const QString name = Latin1(ChannelTable::At(channel).name);
        buttons_[channel]->setText(name);
        buttons_[channel]->setAccessibleName(name);
        buttons_[channel]->setAccessibleDescription(QStringLiteral("Charts %1").arg(NameWithUnit(channel)));
        buttons_[channel]->setToolTip(QStringLiteral("Chart %1 (Ctrl+Up, Ctrl+Down: the channel before, after)")
                                          .arg(NameWithUnit(channel)));
        units_[channel]->setText(Latin1(ChannelTable::At(channel).unit));
        boxes_[channel]->setAccessibleName(name);
        // Every box starts with the tooltip and description for no record.
        TellNoValue(channel);
    }
}

QString ChannelGrid::NameWithUnit(std::size_t channel) {
    const ChannelInfo& info = ChannelTable::At(channel);
    const QString name = Latin1(info.name);
    // A channel with an empty unit gets just its name; otherwise the result is, for example,
    // "Battery 1 Volt [V]".
    return info.unit.empty() ? name : QStringLiteral("%1 [%2]").arg(name, Latin1(info.unit));
}

void ChannelGrid::TellNoValue(std::size_t channel) {
    const QString unit = Latin1(ChannelTable::At(channel).unit);
    boxes_[channel]->setAccessibleDescription(unit.isEmpty() ? QStringLiteral("no record shown")
                                                             : unit + QStringLiteral(", no record shown"));
    boxes_[channel]->setToolTip(NameWithUnit(channel));
}

void ChannelGrid::TellValue(std::size_t channel, int position, const TelemetryRecord& record) {
    const QString unit = Latin1(ChannelTable::At(channel).unit);
    QString where = QStringLiteral("record %1").arg(position);
    // The time stamp is added only when the record has one.
    if (!record.Timestamp.empty()) where += QStringLiteral(", ") + Latin1(record.Timestamp);
    boxes_[channel]->setAccessibleDescription(unit.isEmpty() ? where : unit + QStringLiteral(", ") + where);
    // The tooltip shows the raw value, formatted on its own, even where the box shows a named
    // state.
    boxes_[channel]->setToolTip(
        QStringLiteral("%1\nraw value %2")
            .arg(NameWithUnit(channel),
                 QString::fromStdString(SignificantNumberText(record.Values[channel], decimalSeparator_))));
}

// Used both on a reset of the records and when the shown position holds no record. It leaves every
// box empty and tinted green with no bound text.
void ChannelGrid::ClearValues() {
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        boxes_[channel]->clear();
        TellNoValue(channel);
        LimitTint::Apply(boxes_[channel], LimitColour::Green, {});
    }
}

QString ChannelGrid::ValueText(std::size_t channel) const { return boxes_[channel]->text(); }

void ChannelGrid::SetValueText(std::size_t channel, const QString& text) {
    // Leaves the cursor and selection alone when nothing changes.
    if (boxes_[channel]->text() != text) boxes_[channel]->setText(text);
}

// Every box is repainted, not just the old and new selection, so the previous selection never
// needs to be remembered.
void ChannelGrid::Highlight(int channel) {
    const auto selected = static_cast<std::size_t>(channel);
    for (std::size_t other = 0; other < kChannelCount; ++other) {
        SetPaletteColor(boxes_[other], QPalette::Base, other == selected ? kHighlight : QColor(Qt::white));
    }
    buttons_[selected]->setChecked(true);
}

void ChannelGrid::ShowRecordValues(int position) {
    // A position the document does not hold clears the table instead of reading past the store.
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
        // The description and tooltip follow the record even when the box text is left untouched.
        TellValue(channel, position, record);
    }
    // Whether an attitude channel is idle depends on this record's ADCS status value.
    DimIdleAttitudeChannels(record.Values[ChannelTable::kAdcsStatusChannel]);
    MarkLimits(record);
}

void ChannelGrid::MarkLimits(const TelemetryRecord& record) {
    const LimitSet& limits = document_.Limits();
    // One verdict per channel, indexed like the boxes.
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
