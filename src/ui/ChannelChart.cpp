/*
 * Draws one channel's values across every record of a RecordStore, with records numbered from 1
 * along the x axis. PlotChannel fills the bars and the line graph anew, and AppendRecords extends
 * them; both add yellow and red limit dots and hand the ticker its row labels. Every x range
 * change passes through OnRangeChanged, which keeps the view within the records, then chooses bars
 * or impulses by the pixels each record gets and recomputes the statistics line for the visible
 * records. A red line on a buffered layer of its own marks the shown record. A single click
 * becomes recordClicked only after the double-click interval, and a double click shows all records
 * and emits doubleClicked.
 */
#include "ui/ChannelChart.h"

#include <QApplication>
#include <QTimer>
#include <QToolTip>
#include <cmath>
#include <utility>

#include "telemetry/ChannelStatistics.h"
#include "telemetry/ChartPanels.h"
#include "telemetry/ChannelTable.h"
#include "telemetry/DisplayText.h"
#include "telemetry/TextHelpers.h"
#include "ui/Latin1Text.h"
#include "ui/RecordAxisTicker.h"
#include "ui/ValueAxisTicker.h"

namespace pelorin::ui {
namespace {

const QColor kSeriesColor(0, 0, 160);
const QColor kShownRecordColor(220, 0, 0);
const QString kMarkerLayer = QStringLiteral("shown record");
constexpr double kLinePenWidth = 2;
// Below this many pixels per record, bar mode draws impulses instead of bars.
constexpr int kMinimumBarPixels = 2;
// A press and release at most this far apart, as a Manhattan distance, count as a click rather
// than a drag.
constexpr int kClickSlackPixels = 4;
constexpr int kLabelSlackPixels = 2;
constexpr int kValueTicks = 5;
constexpr double kLimitDotSize = 6;

// A state channel's axis: a tick at each state, named.
QSharedPointer<QCPAxisTicker> StateTicker(std::span<const std::string_view> names) {
    // Only the ticks added here are drawn, state i at value i: two names give ticks at 0 and 1.
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (std::size_t state = 0; state < names.size(); ++state) {
        ticker->addTick(static_cast<double>(state), Latin1(names[state]));
    }
    return ticker;
}

}  // namespace

ChannelChart::ChannelChart(const RecordStore& store, char decimalSeparator, QWidget* parent)
    : QCustomPlot(parent), store_(store), decimalSeparator_(decimalSeparator), ticker_(new RecordAxisTicker) {
    setMouseTracking(true);
    // Redraw only what changed: the data layer is cached between replots.
    setNotAntialiasedElements(QCP::aeAll);
    setPlottingHint(QCP::phCacheLabels, true);

    // Bars and line graph hold the same data; ChooseBarsOrImpulses makes exactly one of them
    // visible.
    bars_ = new QCPBars(xAxis, yAxis);
    // A width of 0.8 record leaves a gap of 0.2 between neighbouring bars.
    bars_->setWidth(0.8);
    bars_->setPen(QPen(kSeriesColor, 1));
    // Partly see-through: the limit bands behind the bars show.
    bars_->setBrush(QColor(70, 110, 200, 150));
    graph_ = addGraph();
    graph_->setAdaptiveSampling(true);
    // Outlined, so that the colour shows on bars and lines alike, also printed.
    for (auto [points, fill] : {std::pair{&yellowPoints_, QColor(240, 190, 0)}, std::pair{&redPoints_, QColor(215, 0, 0)}}) {
        *points = addGraph();
        (*points)->setLineStyle(QCPGraph::lsNone);
        (*points)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 1), fill, kLimitDotSize));
    }

    // The axes took the frame's bold caption font; the chart's own is plain.
    QFont axisFont = font();
    axisFont.setPointSizeF(8.25);
    axisFont.setBold(false);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLabelFont(axisFont);
        axis->setLabelFont(axisFont);
    }
    xAxis->setTicker(ticker_);
    // QCustomPlot leaves out a tick label the widget's edge would cut: room
    // for half of the last record's label keeps it.
    const int halfLabel = QFontMetrics(axisFont).horizontalAdvance(QStringLiteral("00:00:00")) / 2;
    // If "00:00:00" is 48 pixels wide, the right margin is at least 24 + 2 = 26 pixels.
    axisRect()->setMinimumMargins(QMargins(0, 0, halfLabel + kLabelSlackPixels, 0));
    xAxis->setTickLabelRotation(0);
    yAxis->setTicker(QSharedPointer<ValueAxisTicker>::create());
    // Both counts are targets that the tickers aim for.
    yAxis->ticker()->setTickCount(kValueTicks);
    ticker_->setTickCount(6);

    plotLayout()->insertRow(1);
    statistics_ = new QCPTextElement(this, QString(), axisFont);
    plotLayout()->addElement(1, 0, statistics_);
    // A near-zero stretch keeps the statistics row to its text's height while the axis rect takes
    // the rest of the space.
    plotLayout()->setRowStretchFactor(1, 0.001);

    AddShownRecordMarker();
    // A click waits for a second one: the first click of a double click is no bar click.
    pendingClick_ = new QTimer(this);
    pendingClick_->setSingleShot(true);
    // Fires only if no double click came within the interval, because mouseDoubleClickEvent stops
    // the timer.
    connect(pendingClick_, &QTimer::timeout, this, [this] { emit recordClicked(clickedRecord_); });

    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Drag and zoom act on the record axis only; the value axis keeps what ShowAllRecords set.
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    // Every x range change, from the user or from code, passes through OnRangeChanged.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &ChannelChart::OnRangeChanged);
}

QString ChannelChart::RowLabel(int record) const {
    const std::string& timestamp = store_.At(record).Timestamp;
    // A record without a time stamp is labelled with its number.
    if (timestamp.empty()) return QString::number(record);
    return Latin1(TimeOfDayOf(timestamp));
}

void ChannelChart::PlotChannel(std::size_t channel, bool bars) {
    UseAxisOf(channel);
    channel_ = channel;
    barMode_ = bars;
    rowCount_ = store_.RecordCount();
    QVector<double> keys(rowCount_);
    QVector<double> values(rowCount_);
    for (int record = 1; record <= rowCount_; ++record) {
        // Keys are record numbers, so key k holds the value of At(k).
        keys[record - 1] = record;
        values[record - 1] = store_.At(record).Values[channel];
    }
    bars_->setData(keys, values, true);
    graph_->setData(keys, values, true);
    graph_->setPen(QPen(kSeriesColor, bars ? 1 : kLinePenWidth));
    // The dots are rebuilt for all records, so new limits show from this call on.
    yellowPoints_->data()->clear();
    redPoints_->data()->clear();
    AddOutOfLimitsPoints(1, rowCount_);
    ticker_->SetRecords(rowCount_, [this](int record) { return RowLabel(record); });
    // A mark kept from before stays hidden while its record is beyond the records now plotted.
    marker_->setVisible(markedRecord_ >= 1 && markedRecord_ <= rowCount_);
    // Every PlotChannel shows all records again, whatever zoom came before.
    ShowAllRecords();
}

void ChannelChart::UseAxisOf(std::size_t channel) {
    const auto names = ChannelStateNames(channel);
    if (!names.empty()) {
        yAxis->setTicker(StateTicker(names));
        return;
    }
    // A state ticker gives way to a value ticker, but an existing value ticker is kept as it is.
    if (!yAxis->ticker().dynamicCast<ValueAxisTicker>()) {
        yAxis->setTicker(QSharedPointer<ValueAxisTicker>::create());
        yAxis->ticker()->setTickCount(kValueTicks);
    }
}

void ChannelChart::AppendRecords(int first, int last) {
    // Anything but a direct continuation replots the channel: with 100 rows, first 101 is
    // appended, while first 50 or last < first replots.
    if (first != rowCount_ + 1 || last < first) {
        PlotChannel(channel_, barMode_);
        return;
    }
    // Checked before rowCount_ grows, since AllRecordsRange depends on it.
    const bool showedAll = xAxis->range() == AllRecordsRange();
    QVector<double> keys;
    QVector<double> values;
    for (int record = first; record <= last; ++record) {
        keys.push_back(record);
        values.push_back(store_.At(record).Values[channel_]);
    }
    bars_->addData(keys, values, true);
    graph_->addData(keys, values, true);
    AddOutOfLimitsPoints(first, last);
    rowCount_ = last;
    ticker_->SetRecords(rowCount_, [this](int record) { return RowLabel(record); });
    if (showedAll) {
        // Queued, so that a burst of appends costs a single drawing.
        ShowAllRecords(rpQueuedReplot);
        return;
    }
    UpdateStatistics();
    replot(rpQueuedReplot);
}

void ChannelChart::AddShownRecordMarker() {
    // A layer of its own: moving the mark redraws neither bars nor axes.
    addLayer(kMarkerLayer, layer(QStringLiteral("main")), limAbove);
    // A buffered layer has its own paint buffer, so replotting it leaves the other layers as
    // drawn.
    layer(kMarkerLayer)->setMode(QCPLayer::lmBuffered);
    marker_ = new QCPItemStraightLine(this);
    marker_->setLayer(kMarkerLayer);
    marker_->setPen(QPen(kShownRecordColor, 1));
    marker_->setSelectable(false);
    marker_->setVisible(false);
}

void ChannelChart::MarkRecord(int record) {
    markedRecord_ = record;
    // Two points with the same key make a vertical line at the record; the y values only give its
    // direction.
    marker_->point1->setCoords(record, 0);
    marker_->point2->setCoords(record, 1);
    marker_->setVisible(record >= 1 && record <= rowCount_);
    layer(kMarkerLayer)->replot();
}

int ChannelChart::MarkedRecord() const {
    // Read back from the line itself: 0 while the line is hidden.
    return marker_->visible() ? static_cast<int>(std::lround(marker_->point1->key())) : 0;
}

// Ten records give 0.5 to 10.5; with no records it is still 0.5 to 1.5.
QCPRange ChannelChart::AllRecordsRange() const { return QCPRange(0.5, std::max(rowCount_, 1) + 0.5); }

void ChannelChart::ShowAllRecords(RefreshPriority refresh) {
    bool found = false;
    QCPRange valueRange = graph_->getValueRange(found);
    if (!found) valueRange = QCPRange(0, 1);
    // Bars rise from zero, so zero stays in view.
    if (barMode_) valueRange.expand(0);
    // Every state's name in view, whichever states the records hold.
    if (const auto names = ChannelStateNames(channel_); !names.empty()) {
        // Three states keep 0 to 2 in view, even when the records hold only one of them.
        valueRange.expand(QCPRange(0, static_cast<double>(names.size() - 1)));
    }
    // A 5% margin is added above, and below only when values go negative, so bars from zero stand
    // on the axis: 0 to 200 gives 0 to 210, while -10 to 10 gives -11 to 11. A flat range gets a
    // margin of 1.
    const double margin = valueRange.size() > 0 ? valueRange.size() * 0.05 : 1;
    yAxis->setRange(valueRange.lower - (valueRange.lower < 0 ? margin : 0), valueRange.upper + margin);
    xAxis->setRange(AllRecordsRange());
    ChooseBarsOrImpulses();
    UpdateStatistics();
    replot(refresh);
}

void ChannelChart::OnRangeChanged(const QCPRange& range) {
    const QCPRange all = AllRecordsRange();
    QCPRange bounded = range;
    // A view wider than all records is cut back to all of them.
    if (bounded.size() > all.size()) bounded = all;
    // Zooming in stops at a few records, or at all of them when there are fewer.
    const double narrowest = std::min(4.0, all.size());
    // Zooming to 2 records around 50 widens the view to 48 to 52; with just 2 records, the
    // narrowest view is both of them.
    if (bounded.size() < narrowest) {
        bounded = QCPRange(bounded.center() - narrowest / 2, bounded.center() + narrowest / 2);
    }
    // Shifted back inside the records with its size unchanged.
    if (bounded.lower < all.lower) bounded += all.lower - bounded.lower;
    if (bounded.upper > all.upper) bounded -= bounded.upper - all.upper;
    if (bounded.lower != range.lower || bounded.upper != range.upper) {
        // Comes back here with the bounded range.
        xAxis->setRange(bounded);
        return;
    }
    ChooseBarsOrImpulses();
    UpdateStatistics();
}

void ChannelChart::ChooseBarsOrImpulses() {
    // 800 pixels over 1000 records give 0.8 pixels each, so bar mode draws impulses.
    const double pixelsPerRecord = axisRect()->width() / std::max(1.0, xAxis->range().size());
    const bool wideBars = barMode_ && pixelsPerRecord >= kMinimumBarPixels;
    bars_->setVisible(wideBars);
    graph_->setVisible(!wideBars);
    graph_->setLineStyle(barMode_ ? QCPGraph::lsImpulse : QCPGraph::lsLine);
}

void ChannelChart::AddOutOfLimitsPoints(int first, int last) {
    // Nothing is drawn without a limit set or where the channel has no limits.
    if (limits_ == nullptr || !limits_->Of(channel_).Any()) return;
    for (int record = first; record <= last; ++record) {
        const double value = store_.At(record).Values[channel_];
        // Values that are not finite get no dot.
        if (!std::isfinite(value)) continue;
        const LimitColour colour = limits_->Check(channel_, value).colour;
        if (colour == LimitColour::Yellow) yellowPoints_->addData(record, value);
        if (colour == LimitColour::Red) redPoints_->addData(record, value);
    }
}

std::pair<int, int> ChannelChart::OutOfLimitsPointsShown() const {
    return {yellowPoints_->dataCount(), redPoints_->dataCount()};
}

bool ChannelChart::DrawsBars() const { return bars_->visible(); }

bool ChannelChart::DrawsImpulses() const { return graph_->visible() && graph_->lineStyle() == QCPGraph::lsImpulse; }

void ChannelChart::UpdateStatistics() {
    // Only whole records inside the view count: 0.5 to 10.5 gives records 1 to 10.
    const auto statistics = ComputeChannelStatistics(store_, channel_, static_cast<int>(std::ceil(xAxis->range().lower)),
                                                     static_cast<int>(std::floor(xAxis->range().upper)));
    if (!statistics) {
        statistics_->setText(QString());
        return;
    }
    // The extremes are values of the channel and read as its boxes show
    // them; a mean is rarely whole and keeps two decimals.
    const auto text = [this](double value) {
        return QString::fromStdString(FormatTwoDecimals(value, decimalSeparator_));
    };
    const auto valueText = [this, &text](double value) {
        const auto shown = ChannelDisplayText(channel_, value, decimalSeparator_);
        // Values the channel has no display text for show two decimals.
        return shown ? QString::fromStdString(*shown).trimmed() : text(value);
    };
    QString told = QStringLiteral("records %1 to %2:   min %3   max %4")
                       .arg(statistics->first)
                       .arg(statistics->last)
                       .arg(valueText(statistics->minimum), valueText(statistics->maximum));
    // The mean of named states names no state.
    if (ChannelStateNames(channel_).empty()) told += QStringLiteral("   mean ") + text(statistics->mean);
    statistics_->setText(told);
}

QString ChannelChart::StatisticsText() const { return statistics_->text(); }

int ChannelChart::RecordAt(const QPoint& position) const {
    if (rowCount_ == 0 || !axisRect()->rect().contains(position)) return 0;
    // The nearest record: a position at 7.4 gives record 7.
    const long record = std::lround(xAxis->pixelToCoord(position.x()));
    return record >= 1 && record <= rowCount_ ? static_cast<int>(record) : 0;
}

void ChannelChart::mousePressEvent(QMouseEvent* event) {
    pressPosition_ = event->pos();
    QCustomPlot::mousePressEvent(event);
}

void ChannelChart::mouseReleaseEvent(QMouseEvent* event) {
    QCustomPlot::mouseReleaseEvent(event);
    const bool isClick = (event->pos() - pressPosition_).manhattanLength() <= kClickSlackPixels;
    // The release ending a double click starts no timer.
    if (const int record = RecordAt(event->pos()); isClick && record > 0 && event->button() == Qt::LeftButton &&
                                                   !inDoubleClick_) {
        clickedRecord_ = record;
        pendingClick_->start(QApplication::doubleClickInterval());
    }
    inDoubleClick_ = false;
}

void ChannelChart::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    const int record = RecordAt(event->pos());
    // The tooltip is hidden off the records and while a button is held for dragging.
    if (record == 0 || event->buttons() != Qt::NoButton) {
        QToolTip::hideText();
        return;
    }
    const double value = store_.At(record).Values[channel_];
    const std::string valueText = ChannelDisplayText(channel_, value, decimalSeparator_)
                                      .value_or(FormatTwoDecimals(value, decimalSeparator_));
    const std::string_view unit = ChannelTable::At(channel_).unit;
    QStringList lines{QStringLiteral("Record %1").arg(record)};
    if (const std::string& timestamp = store_.At(record).Timestamp; !timestamp.empty()) {
        lines << Latin1(timestamp);
    }
    lines << (QString::fromStdString(valueText) + QLatin1Char(' ') + Latin1(unit))
                 .trimmed();
    QToolTip::showText(event->globalPosition().toPoint(), lines.join(QLatin1Char('\n')), this);
}

void ChannelChart::mouseDoubleClickEvent(QMouseEvent* event) {
    // Stops the first click's pending recordClicked.
    pendingClick_->stop();
    // The release that ends the double click is no click either.
    inDoubleClick_ = true;
    QCustomPlot::mouseDoubleClickEvent(event);
    // Passes through OnRangeChanged, which updates the bar choice and the statistics.
    xAxis->setRange(AllRecordsRange());
    replot();
    emit doubleClicked();
}

}  // namespace pelorin::ui
