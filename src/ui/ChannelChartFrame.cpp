/*
 * Frames a ChannelChart in a group box titled with the selected channel, with a "B" check box
 * choosing bars or a line, and keeps it in step with a TelemetryDocument. The document's signals
 * drive it: a selection change retitles and replots, a shown-record change moves the chart's mark
 * and rewrites its accessible description, appended records extend the chart, and resets and limit
 * changes replot. Resets are coalesced into one queued replot, and appends are skipped while one
 * is pending. PlotChannel passes the limits to the bands and to the chart before plotting, since
 * the chart draws its dots while it plots.
 */
#include "ui/ChannelChartFrame.h"

#include "ui/LimitBands.h"

#include <QApplication>
#include <QCheckBox>

#include "telemetry/ChannelTable.h"
#include "telemetry/DisplayText.h"
#include "ui/ChannelChart.h"
#include "ui/Latin1Text.h"
#include "ui/TelemetryDocument.h"
#include "ui/Twips.h"
#include "ui/WidgetStyling.h"

namespace pelorin::ui {
namespace {

QString ChannelCaption(int channel) {
    const ChannelInfo& info = ChannelTable::At(static_cast<std::size_t>(channel));
    const QString name = Latin1(info.name);
    // A unit of "V" gives "name (V)"; a channel without a unit shows its name alone.
    return info.unit.empty() ? name : name + QStringLiteral(" (") + Latin1(info.unit) + QLatin1Char(')');
}

}  // namespace

ChannelChartFrame::ChannelChartFrame(const TelemetryDocument& document, char decimalSeparator, QWidget* parent)
    : QGroupBox(parent), document_(document), decimalSeparator_(decimalSeparator) {
    setObjectName(QStringLiteral("Frame1"));
    // The chart takes its axis fonts from the frame's caption font.
    setFont(SizedFont(QApplication::font(), 9.75, true));
    chart_ = new ChannelChart(document.Records(), decimalSeparator, this);
    chart_->setObjectName(QStringLiteral("MSChart1"));
    chart_->setGeometry(TwipsRect(120, 240, 9975, 3735));
    chart_->setFont(SizedFont(QApplication::font(), 8.25));
    barsCheck_ = new QCheckBox(QStringLiteral("B"), this);
    barsCheck_->setObjectName(QStringLiteral("Check1"));
    barsCheck_->setFont(SizedFont(QApplication::font(), 8.25));
    // As wide as its caption needs on this platform's style.
    barsCheck_->setGeometry(QRect(TwipsRect(9600, 3600, 375, 255).topLeft(), barsCheck_->sizeHint()));
    barsCheck_->setChecked(true);
    barsCheck_->setToolTip(QStringLiteral("Bars: on draws a bar per record, off a line"));
    barsCheck_->setAccessibleName(QStringLiteral("Bars"));
    barsCheck_->setAccessibleDescription(barsCheck_->toolTip());
    // Raised, because the box lies over the chart's lower right corner.
    barsCheck_->raise();

    connect(chart_, &ChannelChart::recordClicked, this, &ChannelChartFrame::recordClicked);
    connect(chart_, &ChannelChart::doubleClicked, this, &ChannelChartFrame::chartDoubleClicked);
    connect(&document, &TelemetryDocument::shownRecordChanged, chart_, &ChannelChart::MarkRecord);
    connect(&document, &TelemetryDocument::shownRecordChanged, this, &ChannelChartFrame::DescribeChart);
    // clicked comes from the user only, so the box's setChecked at start plots nothing.
    connect(barsCheck_, &QCheckBox::clicked, this, [this] { PlotChannel(document_.SelectedChannel()); });
    connect(&document, &TelemetryDocument::selectedChannelChanged, this, &ChannelChartFrame::ShowChannel);
    // A reset only schedules a plot, which is drawn once events are next handled.
    connect(&document, &TelemetryDocument::recordsReset, this, &ChannelChartFrame::ScheduleReplot);
    connect(&document, &TelemetryDocument::recordsAppended, this, &ChannelChartFrame::AppendRecords);
    limitBands_ = std::make_unique<LimitBands>(*chart_, LimitBands::Shade::Strong);
    connect(&document, &TelemetryDocument::limitsChanged, this, [this] { PlotChannel(document_.SelectedChannel()); });
}

ChannelChartFrame::~ChannelChartFrame() = default;

void ChannelChartFrame::ShowChannel(int channel) {
    setTitle(ChannelCaption(channel));
    chart_->setAccessibleName(QStringLiteral("Chart of ") + ChannelCaption(channel));
    PlotChannel(channel);
    DescribeChart();
}

void ChannelChartFrame::DescribeChart() {
    const int record = document_.ShownRecord();
    // A document holding no record at all is described as "no records".
    if (!document_.HoldsRecord(record)) {
        chart_->setAccessibleDescription(QStringLiteral("no records"));
        return;
    }
    const auto channel = static_cast<std::size_t>(document_.SelectedChannel());
    const TelemetryRecord& shown = document_.Records().At(record);
    QString told = QStringLiteral("%1 records; record %2").arg(document_.Records().RecordCount()).arg(record);
    if (!shown.Timestamp.empty()) told += QStringLiteral(", ") + Latin1(shown.Timestamp);
    // A value is added only where the channel gives display text.
    if (const auto value = ChannelDisplayText(channel, shown.Values[channel], decimalSeparator_)) {
        told += QStringLiteral(": ") + QString::fromStdString(*value);
    }
    chart_->setAccessibleDescription(told);
}

void ChannelChartFrame::ScheduleReplot() {
    // Any number of resets before events are handled cost one plot.
    if (replotPending_) return;
    replotPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { if (replotPending_) PlotChannel(document_.SelectedChannel()); }, Qt::QueuedConnection);
}

void ChannelChartFrame::AppendRecords(int first, int last) {
    // A chart about to be filled anew shows these records then.
    if (!replotPending_) chart_->AppendRecords(first, last);
}

void ChannelChartFrame::PlotChannel(int channel) {
    // Cleared first, so that a queued plot still pending does nothing.
    replotPending_ = false;
    limitBands_->Show(document_.Limits().Of(static_cast<std::size_t>(channel)));
    // The chart keeps this pointer into the document's limits and reads it while drawing the dots.
    chart_->ShowLimits(&document_.Limits());
    chart_->PlotChannel(static_cast<std::size_t>(channel), barsCheck_->isChecked());
}

}  // namespace pelorin::ui
