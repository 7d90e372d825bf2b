#include "ui/ChartPlot.h"

#include <QApplication>
#include <QRubberBand>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "telemetry/ChannelTable.h"
#include "telemetry/DisplayText.h"
#include "ui/Latin1Text.h"
#include "ui/UtcTimeTicker.h"

namespace pelorin::ui {
namespace {

// Colours told apart also by most colour-blind readers, in the order channels are chosen.
const std::array<QColor, 8> kSeriesColors{QColor(0, 114, 178),  QColor(213, 94, 0),   QColor(0, 158, 115),
                                          QColor(204, 121, 167), QColor(86, 180, 233), QColor(230, 159, 0),
                                          QColor(0, 0, 0),       QColor(160, 60, 60)};
const QColor kMarkerColor(220, 0, 0);
const QString kMarkerLayer = QStringLiteral("shown record");
// One wheel notch zooms by this factor.
constexpr double kWheelZoom = 0.85;
constexpr int kClickSlackPixels = 4;
constexpr int kSmallestZoomBoxPixels = 5;
constexpr double kValueMargin = 0.05;
// A legend row takes the height its entries need, the axes the rest.
constexpr double kLegendRowStretch = 0.001;
constexpr int kLegendColumns = 1;
constexpr double kLonePointSize = 5;
// Room above a legend, also at a picture's top edge.
constexpr int kLegendTopMargin = 6;
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The state names of an axis's channels; empty for an axis of numbers.
std::span<const std::string_view> StateNamesOf(const ChartAxisPlan& plan) {
    return plan.channels.empty() ? std::span<const std::string_view>{} : ChannelStateNames(plan.channels.front());
}

QVector<double> AsQVector(const std::vector<double>& values) {
    return QVector<double>(values.begin(), values.end());
}

QString ChannelTitle(std::size_t channel) {
    const ChannelInfo& info = ChannelTable::At(channel);
    const QString name = Latin1(info.name);
    return info.unit.empty() ? name : name + QStringLiteral(" [") + Latin1(info.unit) + QLatin1Char(']');
}

}  // namespace

ChartPlot::ChartPlot(const RecordStore& store, char decimalSeparator, QWidget* parent)
    : QCustomPlot(parent), store_(store), decimalSeparator_(decimalSeparator) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setPlottingHint(QCP::phCacheLabels, true);
    // Plain lines draw 10000 points a graph within a frame; smoothing would
    // not. The line through the shown record stays one crisp pixel wide.
    setNotAntialiasedElements(QCP::aePlottables | QCP::aeItems);
    addLayer(kMarkerLayer, layer(QStringLiteral("main")), limAbove);
    // A layer of its own: moving the line redraws neither graphs nor axes.
    layer(kMarkerLayer)->setMode(QCPLayer::lmBuffered);
    zoomBox_ = new QRubberBand(QRubberBand::Rectangle, this);
    pendingClick_ = new QTimer(this);
    pendingClick_->setSingleShot(true);
    connect(pendingClick_, &QTimer::timeout, this, [this] { emit recordClicked(clickedRecord_); });
    // Each panel has a legend of its own; the plot's first one goes with its first layout.
    setAutoAddPlottableToLegend(false);
    setInteractions(QCP::iRangeDrag);
    connect(this, &QCustomPlot::afterLayout, this, &ChartPlot::FitValueLabels);
    Show(setup_);
}

void ChartPlot::Show(const ChartSetup& setup) {
    setup_ = setup;
    series_ = BuildChartSeries(store_, setup_.channels, setup_.xMode, setup_.gapLimitSeconds);
    panels_ = PlanChartPanels(series_.channels, setup_.stackAll);
    BuildPanels();
    FillGraphs();
    ApplySetupRanges();
    MarkRecord(markedRecord_);
    replot();
}

void ChartPlot::ClearPanels() {
    clearItems();
    clearPlottables();
    plotLayout()->clear();
    plotLayout()->simplify();
    panelItems_.clear();
    graphs_.clear();
}

void ChartPlot::BuildPanels() {
    ClearPanels();
    // One group at a time: the panels it aligned are gone.
    delete marginGroup_;
    marginGroup_ = new QCPMarginGroup(this);
    QCPMarginGroup* margins = marginGroup_;
    if (panels_.empty()) {
        // An empty chart still shows its axes, so the window does not look broken.
        BuildPanel(ChartPanelPlan{}, 0, margins);
        return;
    }
    for (std::size_t row = 0; row < panels_.size(); ++row) {
        BuildPanel(panels_[row], static_cast<int>(row), margins);
    }
}

void ChartPlot::BuildPanel(const ChartPanelPlan& plan, int row, QCPMarginGroup* margins) {
    auto* rect = new QCPAxisRect(this, true);
    plotLayout()->addElement(2 * row + 1, 0, rect);
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    QCPAxis* keyAxis = rect->axis(QCPAxis::atBottom);
    SetUpKeyAxis(keyAxis, row + 1 >= static_cast<int>(std::max<std::size_t>(panels_.size(), 1)));
    rect->axis(QCPAxis::atTop)->setVisible(false);
    QCPAxis* left = rect->axis(QCPAxis::atLeft);
    QCPAxis* right = rect->axis(QCPAxis::atRight);
    SetUpValueAxis(left, plan.left);
    right->setVisible(plan.right.has_value());
    if (plan.right) {
        right->setTickLabels(true);
        SetUpValueAxis(right, *plan.right);
    }

    QCPLegend* panelLegend = AddPanelLegend(row, margins);
    for (std::size_t channel : plan.left.channels) AddChannelGraph(channel, keyAxis, left, panelLegend);
    if (plan.right) {
        for (std::size_t channel : plan.right->channels) AddChannelGraph(channel, keyAxis, right, panelLegend);
    }
    panelLegend->setVisible(panelLegend->itemCount() > 0);
    QCPItemStraightLine* marker = AddPanelMarker(rect);
    rect->setRangeDrag(setup_.autoY ? Qt::Horizontal : Qt::Horizontal | Qt::Vertical);
    rect->setRangeDragAxes(QList<QCPAxis*>{keyAxis}, plan.right ? QList<QCPAxis*>{left, right} : QList<QCPAxis*>{left});
    connect(keyAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &ChartPlot::ShareKeyRange);
    panelItems_.push_back(Panel{rect, panelLegend, marker});
}

QSharedPointer<QCPAxisTickerText> ChartPlot::StateTicker(std::span<const std::string_view> names, int step) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (std::size_t state = 0; state < names.size(); state += static_cast<std::size_t>(step)) {
        ticker->addTick(static_cast<double>(state), Latin1(names[state]));
    }
    return ticker;
}

void ChartPlot::FitValueLabels() {
    bool changed = false;
    // A time label is about this wide; fewer ticks on a narrow chart keep them apart.
    constexpr int kPixelsPerTimeLabel = 160;
    const int keyTicks = std::max(2, viewport().width() / kPixelsPerTimeLabel);
    for (const Panel& panel : panelItems_) {
        const QSharedPointer<QCPAxisTicker> ticker = panel.rect->axis(QCPAxis::atBottom)->ticker();
        if (ticker->tickCount() == keyTicks) continue;
        ticker->setTickCount(keyTicks);
        changed = true;
    }
    const auto thin = [&](const ChartAxisPlan& plan, QCPAxis* axis) {
        const auto names = StateNamesOf(plan);
        if (names.empty()) {
            // About one number per this many pixels, so a low panel's numbers stay apart.
            constexpr int kPixelsPerValueTick = 40;
            constexpr int kMostValueTicks = 8;
            const int count = std::clamp(axis->axisRect()->height() / kPixelsPerValueTick, 2, kMostValueTicks);
            if (axis->ticker()->tickCount() == count) return;
            axis->ticker()->setTickCount(count);
            changed = true;
            return;
        }
        // Every state named while the names fit above each other, else every second, third, ...
        const double pixelsPerState = axis->axisRect()->height() / static_cast<double>(names.size());
        const double labelHeight = QFontMetrics(axis->tickLabelFont()).height() * 1.1;
        const int step = std::max(1, static_cast<int>(std::ceil(labelHeight / std::max(pixelsPerState, 1.0))));
        const auto current = axis->ticker().dynamicCast<QCPAxisTickerText>();
        const int named = static_cast<int>((names.size() + static_cast<std::size_t>(step) - 1) / static_cast<std::size_t>(step));
        if (!current || current->ticks().size() == named) return;
        axis->setTicker(StateTicker(names, step));
        changed = true;
    };
    ForEachValueAxis(thin);
    // The ticks of this drawing were made before the layout: the next one shows the change.
    if (changed) replot(rpQueuedReplot);
}

void ChartPlot::SetUpKeyAxis(QCPAxis* keyAxis, bool lastPanel) {
    if (setup_.xMode == ChartAxisMode::Time) {
        keyAxis->setTicker(QSharedPointer<UtcTimeTicker>::create());
    } else {
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(1);
        ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
        keyAxis->setTicker(ticker);
    }
    // Stacked panels share the x axis: only the lowest one labels it.
    keyAxis->setTickLabels(lastPanel);
    if (lastPanel) {
        keyAxis->setLabel(setup_.xMode == ChartAxisMode::Time ? QStringLiteral("UTC") : QStringLiteral("record"));
    }
}

QCPLegend* ChartPlot::AddPanelLegend(int row, QCPMarginGroup* margins) {
    auto* panelLegend = new QCPLegend;
    // Each panel is a row for its legend over a row for its axes: a legend
    // inside the axes would hide the first pass's points.
    plotLayout()->addElement(2 * row, 0, panelLegend);
    plotLayout()->setRowStretchFactor(2 * row, kLegendRowStretch);
    panelLegend->setLayer(QStringLiteral("legend"));
    panelLegend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    panelLegend->setWrap(kLegendColumns);
    panelLegend->setBorderPen(Qt::NoPen);
    panelLegend->setMargins(QMargins(0, kLegendTopMargin, 0, 0));
    panelLegend->setMarginGroup(QCP::msLeft, margins);
    QFont legendFont = font();
    legendFont.setPointSizeF(legendFont.pointSizeF() * 0.9);
    panelLegend->setFont(legendFont);
    return panelLegend;
}

QCPItemStraightLine* ChartPlot::AddPanelMarker(QCPAxisRect* rect) {
    auto* marker = new QCPItemStraightLine(this);
    marker->setLayer(kMarkerLayer);
    marker->setClipAxisRect(rect);
    marker->point1->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    marker->point2->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    marker->setPen(QPen(kMarkerColor, 1));
    marker->setSelectable(false);
    marker->setVisible(false);
    return marker;
}

void ChartPlot::SetUpValueAxis(QCPAxis* axis, const ChartAxisPlan& plan) {
    axis->setLabel(QString::fromStdString(plan.label));
    const auto names = StateNamesOf(plan);
    if (names.empty()) return;
    axis->setTicker(StateTicker(names, 1));
}

void ChartPlot::AddChannelGraph(std::size_t channel, QCPAxis* keyAxis, QCPAxis* valueAxis, QCPLegend* panelLegend) {
    const QColor color = ColourOf(channel);
    auto* line = new QCPGraph(keyAxis, valueAxis);
    line->setPen(QPen(color, 1));
    line->setAdaptiveSampling(true);
    line->setLineStyle(IsStateChannel(channel) ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    line->setName(ChannelTitle(channel));
    line->addToLegend(panelLegend);
    auto* mean = new QCPGraph(keyAxis, valueAxis);
    mean->setPen(QPen(color.lighter(140), 1, Qt::DashLine));
    mean->setVisible(false);
    auto* lonePoints = new QCPGraph(keyAxis, valueAxis);
    lonePoints->setLineStyle(QCPGraph::lsNone);
    lonePoints->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, color, kLonePointSize));
    const bool onRightAxis = valueAxis->axisType() == QCPAxis::atRight;
    graphs_.push_back(ChannelGraphs{channel, RowOf(channel), line, mean, lonePoints, onRightAxis});
}

QColor ChartPlot::ColourOf(std::size_t channel) {
    if (const auto known = colours_.find(channel); known != colours_.end()) return known->second;
    // The first colour no charted channel has, or the next in turn once all are taken.
    QColor colour = kSeriesColors[colours_.size() % kSeriesColors.size()];
    for (const QColor& candidate : kSeriesColors) {
        const bool taken = std::any_of(series_.channels.begin(), series_.channels.end(), [&](std::size_t charted) {
            const auto known = colours_.find(charted);
            return known != colours_.end() && known->second == candidate;
        });
        if (!taken) {
            colour = candidate;
            break;
        }
    }
    colours_[channel] = colour;
    return colour;
}

std::size_t ChartPlot::RowOf(std::size_t channel) const {
    const auto found = std::find(series_.channels.begin(), series_.channels.end(), channel);
    return static_cast<std::size_t>(found - series_.channels.begin());
}

bool ChartPlot::IsStateChannel(std::size_t channel) const { return !ChannelStateNames(channel).empty(); }

void ChartPlot::FillGraphs() {
    const QVector<double> keys = AsQVector(series_.keys);
    for (const ChannelGraphs& graphs : graphs_) {
        graphs.line->setData(keys, AsQVector(series_.values[graphs.row]), true);
    }
    FillMeans();
    FillLonePoints();
}

void ChartPlot::FillLonePoints() {
    const auto& keys = series_.keys;
    const auto isBreak = [&](std::size_t index) { return series_.records[index] == 0; };
    for (const ChannelGraphs& graphs : graphs_) {
        const auto& values = series_.values[graphs.row];
        QVector<double> loneKeys;
        QVector<double> loneValues;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (isBreak(i) || !std::isfinite(values[i])) continue;
            const bool alone = (i == 0 || isBreak(i - 1) || !std::isfinite(values[i - 1])) &&
                               (i + 1 == keys.size() || isBreak(i + 1) || !std::isfinite(values[i + 1]));
            if (!alone) continue;
            loneKeys.push_back(keys[i]);
            loneValues.push_back(values[i]);
        }
        graphs.lonePoints->setData(loneKeys, loneValues, true);
    }
}

void ChartPlot::FillMeans() {
    const bool shown = setup_.runningMeanWindow > 1;
    const QVector<double> keys = shown ? AsQVector(series_.keys) : QVector<double>{};
    for (const ChannelGraphs& graphs : graphs_) {
        // A mean of named states names no state.
        const auto& chosen = setup_.runningMeanChannels;
        const bool meanShown = shown && !IsStateChannel(graphs.channel) &&
                               (!chosen || std::find(chosen->begin(), chosen->end(), graphs.channel) != chosen->end());
        graphs.mean->setVisible(meanShown);
        if (!meanShown) {
            graphs.mean->data()->clear();
            continue;
        }
        graphs.mean->setData(keys, AsQVector(RunningMean(series_.values[graphs.row], setup_.runningMeanWindow)), true);
    }
}

void ChartPlot::AppendRecords(int first, int last) {
    if (last < first) return;
    const bool showedAll = KeyRange() == AllKeysRange();
    // Until two stamped records give a spacing there is no gap limit to extend with.
    const bool autoLimit = setup_.xMode == ChartAxisMode::Time && !setup_.gapLimitSeconds;
    auto start = autoLimit && series_.gapLimitSeconds <= 0 ? std::nullopt
                                                           : ExtendChartSeries(series_, store_, first, last);
    // Five times the median spacing of all records, not of the first ones:
    // when the new records move it, the breaks are made anew.
    if (start && autoLimit && DefaultGapLimitOfSeries(series_) != series_.gapLimitSeconds) start.reset();
    if (!start) {
        series_ = BuildChartSeries(store_, setup_.channels, setup_.xMode, setup_.gapLimitSeconds);
        FillGraphs();
    } else {
        const auto begin = series_.keys.begin() + static_cast<std::ptrdiff_t>(*start);
        const QVector<double> keys(begin, series_.keys.end());
        for (const ChannelGraphs& graphs : graphs_) {
            const auto& row = series_.values[graphs.row];
            graphs.line->addData(keys, QVector<double>(row.begin() + static_cast<std::ptrdiff_t>(*start), row.end()),
                                 true);
        }
        FillMeans();
        FillLonePoints();
    }
    if (showedAll) {
        ShareKeyRange(AllKeysRange());
    } else {
        if (setup_.autoY) FitValueAxes();
        UpdateLegends();
    }
    MarkRecord(markedRecord_);
    replot(rpQueuedReplot);
}

QCPRange ChartPlot::KeyRange() const {
    return panelItems_.empty() ? QCPRange() : panelItems_.front().rect->axis(QCPAxis::atBottom)->range();
}

QCPRange ChartPlot::AllKeysRange() const {
    if (series_.keys.empty()) return QCPRange(0, 1);
    const double first = series_.keys.front();
    const double last = series_.keys.back();
    if (setup_.xMode == ChartAxisMode::Record) return QCPRange(first - 0.5, last + 0.5);
    // Room on both sides, so the first and last points are not drawn on the frame.
    const double pad = std::max(1.0, (last - first) * 0.01);
    return QCPRange(first - pad, last + pad);
}

void ChartPlot::ShareKeyRange(const QCPRange& range) {
    if (sharingRange_ || panelItems_.empty()) return;
    sharingRange_ = true;
    for (const Panel& panel : panelItems_) panel.rect->axis(QCPAxis::atBottom)->setRange(range);
    sharingRange_ = false;
    if (setup_.autoY) FitValueAxes();
    UpdateLegends();
}

void ChartPlot::FitValueAxes() {
    const QCPRange keys = KeyRange();
    ForEachValueAxis([&](const ChartAxisPlan& plan, QCPAxis* axis) {
        if (const auto names = StateNamesOf(plan); !names.empty()) {
            axis->setRange(-0.5, static_cast<double>(names.size()) - 0.5);
            return;
        }
        double lower = std::numeric_limits<double>::infinity();
        double upper = -lower;
        for (std::size_t channel : plan.channels) {
            const auto statistics =
                ComputePointStatistics(series_.keys, series_.values[RowOf(channel)], keys.lower, keys.upper);
            if (!statistics) continue;
            lower = std::min(lower, statistics->minimum);
            upper = std::max(upper, statistics->maximum);
        }
        if (lower > upper) return;
        const double margin =
            upper > lower ? (upper - lower) * kValueMargin : std::max(1.0, std::fabs(upper) * kValueMargin);
        axis->setRange(lower - margin, upper + margin);
    });
    emit valueRangesChanged();
}

QString ChartPlot::LegendText(std::size_t channel) const {
    const QCPRange keys = KeyRange();
    const std::size_t row = RowOf(channel);
    if (row >= series_.values.size()) return ChannelTitle(channel);
    const auto statistics = ComputePointStatistics(series_.keys, series_.values[row], keys.lower, keys.upper);
    if (!statistics) return ChannelTitle(channel);
    const auto number = [this](double value) { return QString::fromStdString(FormatTwoDecimals(value, decimalSeparator_)); };
    const auto valueText = [&](double value) {
        const auto shown = ChannelDisplayText(channel, value, decimalSeparator_);
        return shown ? QString::fromStdString(*shown).trimmed() : number(value);
    };
    const QString range = QStringLiteral("%1   min %2   max %3")
                              .arg(ChannelTitle(channel), valueText(statistics->minimum), valueText(statistics->maximum));
    // A mean of named states names no state.
    return IsStateChannel(channel) ? range : range + QStringLiteral("   mean ") + number(statistics->mean);
}

void ChartPlot::UpdateLegends() {
    for (const ChannelGraphs& graphs : graphs_) {
        const QString text = LegendText(graphs.channel);
        graphs.line->setName(graphs.onRightAxis ? text + QStringLiteral("   (right axis)") : text);
    }
}

void ChartPlot::ApplySetupRanges() {
    const QCPRange keys = setup_.xRange ? QCPRange(setup_.xRange->lower, setup_.xRange->upper) : AllKeysRange();
    if (!panelItems_.empty()) {
        // Told to every panel, fitted and written into the legends on the way.
        panelItems_.front().rect->axis(QCPAxis::atBottom)->setRange(keys);
        ShareKeyRange(keys);
    }
    if (!setup_.autoY) {
        FitValueAxes();
        for (const ChartAxisRange& fixed : setup_.yRanges) {
            if (QCPAxis* axis = ValueAxis(fixed.axisKey)) axis->setRange(fixed.range.lower, fixed.range.upper);
        }
    }
}

void ChartPlot::ResetView() {
    setup_.autoY = true;
    for (const Panel& panel : panelItems_) panel.rect->setRangeDrag(Qt::Horizontal);
    if (!panelItems_.empty()) panelItems_.front().rect->axis(QCPAxis::atBottom)->setRange(AllKeysRange());
    FitValueAxes();
    UpdateLegends();
    emit valueRangesChanged();
    replot();
}

void ChartPlot::SetAutoY(bool on) {
    setup_.autoY = on;
    for (const Panel& panel : panelItems_) {
        panel.rect->setRangeDrag(on ? Qt::Horizontal : Qt::Horizontal | Qt::Vertical);
    }
    if (on) FitValueAxes();
    emit valueRangesChanged();
    replot();
}

void ChartPlot::SetValueRange(const std::string& axisKey, ChartRange range) {
    if (!(range.lower < range.upper)) return;
    setup_.autoY = false;
    ForEachValueAxis([&](const ChartAxisPlan& plan, QCPAxis* axis) {
        if (plan.key == axisKey) axis->setRange(range.lower, range.upper);
    });
    for (const Panel& panel : panelItems_) panel.rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    emit valueRangesChanged();
    replot();
}

void ChartPlot::SetRunningMean(int window) {
    setup_.runningMeanWindow = std::max(0, window);
    FillMeans();
    replot();
}

void ChartPlot::SetRunningMeanChannels(const std::optional<std::vector<std::size_t>>& channels) {
    setup_.runningMeanChannels = channels;
    FillMeans();
    replot();
}

QCPAxis* ChartPlot::ValueAxis(const std::string& axisKey) const {
    QCPAxis* found = nullptr;
    ForEachValueAxis([&](const ChartAxisPlan& plan, QCPAxis* axis) {
        if (found == nullptr && plan.key == axisKey) found = axis;
    });
    return found;
}

void ChartPlot::ForEachValueAxis(const std::function<void(const ChartAxisPlan&, QCPAxis*)>& visit) const {
    for (std::size_t row = 0; row < panels_.size() && row < panelItems_.size(); ++row) {
        visit(panels_[row].left, panelItems_[row].rect->axis(QCPAxis::atLeft));
        if (panels_[row].right) visit(*panels_[row].right, panelItems_[row].rect->axis(QCPAxis::atRight));
    }
}

const ChartPlot::ChannelGraphs* ChartPlot::GraphsOf(std::size_t channel) const {
    const auto found = std::find_if(graphs_.begin(), graphs_.end(),
                                    [channel](const ChannelGraphs& graphs) { return graphs.channel == channel; });
    return found == graphs_.end() ? nullptr : &*found;
}

QCPGraph* ChartPlot::GraphOf(std::size_t channel) const {
    const ChannelGraphs* graphs = GraphsOf(channel);
    return graphs != nullptr ? graphs->line : nullptr;
}

QCPGraph* ChartPlot::MeanGraphOf(std::size_t channel) const {
    const ChannelGraphs* graphs = GraphsOf(channel);
    return graphs != nullptr ? graphs->mean : nullptr;
}

QCPGraph* ChartPlot::LonePointsOf(std::size_t channel) const {
    const ChannelGraphs* graphs = GraphsOf(channel);
    return graphs != nullptr ? graphs->lonePoints : nullptr;
}

ChartSetup ChartPlot::CurrentSetup() const {
    ChartSetup setup = setup_;
    const QCPRange keys = KeyRange();
    setup.xRange = keys == AllKeysRange() ? std::nullopt : std::optional<ChartRange>(ChartRange{keys.lower, keys.upper});
    setup.yRanges.clear();
    if (setup.autoY) return setup;
    ForEachValueAxis([&](const ChartAxisPlan& plan, QCPAxis* axis) {
        setup.yRanges.push_back({plan.key, {axis->range().lower, axis->range().upper}});
    });
    return setup;
}

double ChartPlot::KeyOfRecord(int record) const {
    if (record < 1 || record > store_.RecordCount()) return kNoValue;
    if (setup_.xMode == ChartAxisMode::Record) return record;
    return TimeKeyOfRecord(store_.At(record)).value_or(kNoValue);
}

void ChartPlot::MarkRecord(int record) {
    markedRecord_ = record;
    const double key = KeyOfRecord(record);
    const bool shown = std::isfinite(key) && !series_.keys.empty();
    for (const Panel& panel : panelItems_) {
        panel.marker->point1->setCoords(key, 0);
        panel.marker->point2->setCoords(key, 1);
        panel.marker->setVisible(shown);
    }
    layer(kMarkerLayer)->replot();
}

void ChartPlot::SetMarkerLayerVisible(bool visible) { layer(kMarkerLayer)->setVisible(visible); }

int ChartPlot::MarkedRecord() const {
    return !panelItems_.empty() && panelItems_.front().marker->visible() ? markedRecord_ : 0;
}

QCPAxisRect* ChartPlot::RectAt(const QPointF& position) const {
    for (const Panel& panel : panelItems_) {
        if (panel.rect->rect().contains(position.toPoint())) return panel.rect;
    }
    return nullptr;
}

int ChartPlot::RecordAt(const QPoint& position) const {
    QCPAxisRect* rect = RectAt(position);
    if (rect == nullptr || series_.keys.empty()) return 0;
    const double key = rect->axis(QCPAxis::atBottom)->pixelToCoord(position.x());
    const auto& keys = series_.keys;
    const auto after = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    // The nearest point that is a record: break points lie between passes.
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    const auto consider = [&](std::size_t index) {
        if (index >= keys.size() || series_.records[index] == 0) return;
        const double distance = std::fabs(keys[index] - key);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = series_.records[index];
        }
    };
    for (std::size_t step = 0; step < 3; ++step) {
        consider(after + step);
        if (after >= step + 1) consider(after - step - 1);
    }
    // A pointer in a gap between passes points at no record.
    constexpr double kNearestPixels = 24;
    const QCPAxis* keyAxis = rect->axis(QCPAxis::atBottom);
    const double pixels = std::fabs(keyAxis->coordToPixel(key + bestDistance) - keyAxis->coordToPixel(key));
    return pixels <= kNearestPixels ? best : 0;
}

QString ChartPlot::ToolTipText(int record) const {
    if (record < 1 || record > store_.RecordCount()) return QString();
    const TelemetryRecord& entry = store_.At(record);
    QStringList lines{QStringLiteral("Record %1").arg(record)};
    if (!entry.Timestamp.empty()) lines << Latin1(entry.Timestamp) + QStringLiteral(" UTC");
    for (std::size_t channel : series_.channels) {
        const double value = entry.Values[channel];
        const std::string text =
            ChannelDisplayText(channel, value, decimalSeparator_).value_or(FormatTwoDecimals(value, decimalSeparator_));
        lines << (Latin1(ChannelTable::At(channel).name) + QStringLiteral(": ") + QString::fromStdString(text).trimmed() +
                  QLatin1Char(' ') + Latin1(ChannelTable::At(channel).unit))
                     .trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

void ChartPlot::ZoomKeys(double factor, double center) {
    if (panelItems_.empty()) return;
    QCPAxis* keyAxis = panelItems_.front().rect->axis(QCPAxis::atBottom);
    keyAxis->scaleRange(factor, center);
}

void ChartPlot::ZoomValues(QCPAxisRect* rect, double factor, const QPointF& center) {
    for (QCPAxis* axis : {rect->axis(QCPAxis::atLeft), rect->axis(QCPAxis::atRight)}) {
        if (axis->visible()) axis->scaleRange(factor, axis->pixelToCoord(center.y()));
    }
    SetAutoY(false);
}

void ChartPlot::ZoomToBox(const QRect& box) {
    QCPAxisRect* rect = RectAt(box.center());
    if (rect == nullptr) return;
    QCPAxis* keyAxis = rect->axis(QCPAxis::atBottom);
    const double left = keyAxis->pixelToCoord(box.left());
    const double right = keyAxis->pixelToCoord(box.right());
    for (QCPAxis* axis : {rect->axis(QCPAxis::atLeft), rect->axis(QCPAxis::atRight)}) {
        if (axis->visible()) axis->setRange(axis->pixelToCoord(box.bottom()), axis->pixelToCoord(box.top()));
    }
    setup_.autoY = false;
    // Set after the values: a new key range would fit them otherwise.
    keyAxis->setRange(std::min(left, right), std::max(left, right));
    SetAutoY(false);
}

void ChartPlot::wheelEvent(QWheelEvent* event) {
    QCPAxisRect* rect = RectAt(event->position());
    // Some systems turn Shift+wheel into a sideways wheel.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (rect == nullptr || delta == 0) return;
    const double factor = std::pow(kWheelZoom, delta / 120.0);
    if (event->modifiers() & Qt::ShiftModifier) {
        ZoomValues(rect, factor, event->position());
    } else {
        ZoomKeys(factor, rect->axis(QCPAxis::atBottom)->pixelToCoord(event->position().x()));
    }
    event->accept();
    replot(rpQueuedReplot);
}

void ChartPlot::mousePressEvent(QMouseEvent* event) {
    pressPosition_ = event->pos();
    if (event->button() == Qt::RightButton) {
        zoomBoxOrigin_ = event->pos();
        zoomBox_->setGeometry(QRect(zoomBoxOrigin_, QSize()));
        zoomBox_->show();
        return;
    }
    QCustomPlot::mousePressEvent(event);
}

void ChartPlot::mouseMoveEvent(QMouseEvent* event) {
    if (zoomBox_->isVisible()) {
        zoomBox_->setGeometry(QRect(zoomBoxOrigin_, event->pos()).normalized());
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
    const int record = event->buttons() == Qt::NoButton ? RecordAt(event->pos()) : 0;
    if (record == 0) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event->globalPosition().toPoint(), ToolTipText(record), this);
}

void ChartPlot::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && zoomBox_->isVisible()) {
        zoomBox_->hide();
        const QRect box = QRect(zoomBoxOrigin_, event->pos()).normalized();
        if (box.width() >= kSmallestZoomBoxPixels && box.height() >= kSmallestZoomBoxPixels) {
            ZoomToBox(box);
            replot();
        }
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
    const bool isClick = (event->pos() - pressPosition_).manhattanLength() <= kClickSlackPixels;
    if (const int record = RecordAt(event->pos());
        isClick && record > 0 && event->button() == Qt::LeftButton && !inDoubleClick_) {
        clickedRecord_ = record;
        // A click waits for a second one: the first click of a double click shows no record.
        pendingClick_->start(QApplication::doubleClickInterval());
    }
    inDoubleClick_ = false;
}

void ChartPlot::mouseDoubleClickEvent(QMouseEvent* event) {
    pendingClick_->stop();
    inDoubleClick_ = true;
    QCustomPlot::mouseDoubleClickEvent(event);
    ResetView();
}

void ChartPlot::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home) {
        ResetView();
        return;
    }
    QCustomPlot::keyPressEvent(event);
}

}  // namespace pelorin::ui
