/*
 * Draws a ChartModel's series with QCustomPlot and turns mouse and key input into requests to that
 * model, which answers through ChartChanged. A layout change clears and rebuilds every panel (a
 * legend row above an axis-rect row) and then fills the graphs. Other changes append points,
 * refill means or change drag directions. Both kinds end in ShowView, which copies the model's
 * ranges onto the axes and its statistics into the legends. valueAxes_ is kept in the order of the
 * model's ValueAxes, and each graphs_ entry reads one row of the series, so BuildPanels must run
 * before any Fill call.
 */
#include "ui/ChartPlot.h"

#include <limits>

#include <QApplication>
#include <QRubberBand>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

#include "telemetry/ChannelLimits.h"
#include "telemetry/ChannelTable.h"
#include "telemetry/DisplayText.h"
#include "telemetry/StoreChartSource.h"
#include "ui/Latin1Text.h"
#include "ui/LimitBands.h"
#include "ui/UtcTimeTicker.h"
#include "ui/ValueAxisTicker.h"

namespace pelorin::ui {
namespace {

// Colours told apart also by most colour-blind readers, in the order channels are chosen.
const std::array<QColor, 8> kSeriesColors{QColor(0, 114, 178),  QColor(213, 94, 0),   QColor(0, 158, 115),
                                          QColor(204, 121, 167), QColor(86, 180, 233), QColor(230, 159, 0),
                                          QColor(0, 0, 0),       QColor(160, 60, 60)};
// The line through the shown record, drawn one pixel wide in every panel.
const QColor kMarkerColor(220, 0, 0);
// Name of the layer that holds only the marker lines, so it can be replotted or hidden by itself.
const QString kMarkerLayer = QStringLiteral("shown record");
// One wheel notch zooms by this factor.
constexpr double kWheelZoom = 0.85;
// A release at most this Manhattan distance from its press counts as a click. For example, a 2 px
// right and 2 px down move gives 4 and still counts.
constexpr int kClickSlackPixels = 4;
// A right-button box narrower or lower than this is dropped, so a stray right click does not zoom
// into a sliver.
constexpr int kSmallestZoomBoxPixels = 5;
// A legend row takes the height its entries need, the axes the rest.
constexpr double kLegendRowStretch = 0.001;
// Wrap of 1 with columns filled first: every legend entry gets a row of its own.
constexpr int kLegendColumns = 1;
// Diameter in pixels of a lone point's disc. The out-of-limits circles are this plus 2, so 7.
constexpr double kLonePointSize = 5;
// Room above a legend, also at a picture's top edge.
constexpr int kLegendTopMargin = 6;

// The state names of an axis's channels; empty for an axis of numbers.
std::span<const std::string_view> StateNamesOf(const ChartAxisPlan& plan) {
    // Only the first channel's names are read. An axis plan with no channels counts as an axis of
    // numbers.
    return plan.channels.empty() ? std::span<const std::string_view>{} : ChannelStateNames(plan.channels.front());
}

// QCustomPlot's setData and addData take QVector, so the series' std::vector values are copied
// over.
QVector<double> AsQVector(const std::vector<double>& values) {
    return QVector<double>(values.begin(), values.end());
}

// "name [unit]", or the bare name when the unit is empty; for example, name "Temp" with unit "C"
// gives "Temp [C]".
QString ChannelTitle(std::size_t channel) {
    const ChannelInfo& info = ChannelTable::At(channel);
    const QString name = Latin1(info.name);
    return info.unit.empty() ? name : name + QStringLiteral(" [") + Latin1(info.unit) + QLatin1Char(']');
}

}  // namespace

// Wraps the store in a StoreChartSource and hands it to the other constructor.
ChartPlot::ChartPlot(const RecordStore& store, char decimalSeparator, QWidget* parent)
    : ChartPlot(std::make_unique<StoreChartSource>(store), decimalSeparator, parent) {}

// model_ is built from *source_, which works because source_ is declared, and so initialised,
// before model_.
ChartPlot::ChartPlot(std::unique_ptr<ChartSource> source, char decimalSeparator, QWidget* parent)
    : QCustomPlot(parent),
      decimalSeparator_(decimalSeparator),
      source_(std::move(source)),
      model_(std::make_unique<ChartModel>(*source_)) {
    // Tracking delivers mouseMoveEvent with no button held, which the record tooltip needs.
    setMouseTracking(true);
    // Focus is needed for keyPressEvent to get the Home key.
    setFocusPolicy(Qt::StrongFocus);
    setPlottingHint(QCP::phCacheLabels, true);
    // Plain lines draw 10000 points a graph within a frame; smoothing would
    // not. The line through the shown record stays one crisp pixel wide.
    setNotAntialiasedElements(QCP::aePlottables | QCP::aeItems);
    // The marker layer sits directly above "main", so the line is drawn over the graphs but below
    // the legend layer.
    addLayer(kMarkerLayer, layer(QStringLiteral("main")), limAbove);
    // A layer of its own: moving the line redraws neither graphs nor axes.
    layer(kMarkerLayer)->setMode(QCPLayer::lmBuffered);
    // The box shown while the right button is held; it is a child widget, so the plot deletes it.
    zoomBox_ = new QRubberBand(QRubberBand::Rectangle, this);
    // The pending click fires once, doubleClickInterval after a release, unless a double click
    // stops it first.
    pendingClick_ = new QTimer(this);
    pendingClick_->setSingleShot(true);
    connect(pendingClick_, &QTimer::timeout, this, [this] { emit recordClicked(clickedRecord_); });
    // Each panel has a legend of its own; the plot's first one goes with its first layout.
    setAutoAddPlottableToLegend(false);
    // Only dragging is left to QCustomPlot. Wheel zoom is handled in wheelEvent, so that it goes
    // through the model.
    setInteractions(QCP::iRangeDrag);
    // Tick counts depend on the sizes of the axis rects, which are known only once the layout has
    // run.
    connect(this, &QCustomPlot::afterLayout, this, &ChartPlot::FitValueLabels);
    // The plot registers as a listener before the first full change, then builds its first layout
    // as the model would ask.
    model_->AddListener(this);
    ChartChange everything;
    everything.layout = true;
    ChartChanged(everything);
}

// The model keeps a pointer to this listener, so the plot takes it out before its members are torn
// down.
ChartPlot::~ChartPlot() { model_->RemoveListener(this); }

void ChartPlot::ChartChanged(const ChartChange& change) {
    if (change.layout) {
        BuildPanels();
        // FillGraphs relies on graphs_ having just been rebuilt by BuildPanels.
        FillGraphs();
    } else {
        if (change.firstNewPoint) AddPoints(*change.firstNewPoint);
        // AddPoints already refills the means, so they are filled here only when no points came
        // in.
        if (change.means && !change.firstNewPoint) FillMeans();
        // With AutoY the drags move x only, so a change of AutoY changes every rect's drag
        // directions.
        if (change.autoY) SetDragDirections();
    }
    ShowView();
    // A rebuild leaves new hidden markers. New points may give the marked record a key it lacked.
    // Either way the line is placed again.
    if (change.layout || change.firstNewPoint) MarkAgain();
    // A new layout is drawn at once; moves come many a second and are drawn once the events are through.
    replot(change.layout ? rpRefreshHint : rpQueuedReplot);
}

void ChartPlot::ClearPanels() {
    // Items and plottables go first. The Panel, axis and graph pointers kept below point at them
    // and are cleared right after.
    clearItems();
    clearPlottables();
    plotLayout()->clear();
    // simplify drops the rows that clear left empty, so new panels start again at row 0.
    plotLayout()->simplify();
    panelItems_.clear();
    valueAxes_.clear();
    graphs_.clear();
    limitBands_.clear();
}

void ChartPlot::BuildPanels() {
    ClearPanels();
    // One group at a time: the panels it aligned are gone.
    delete marginGroup_;
    marginGroup_ = new QCPMarginGroup(this);
    const auto& panels = model_->Panels();
    // No panel in the model still gets one placeholder rect, with no value axis and no graphs.
    if (panels.empty()) {
        // An empty chart still shows its axes, so the window does not look broken.
        BuildPanel(ChartPanelPlan{}, 0, true);
        return;
    }
    for (std::size_t row = 0; row < panels.size(); ++row) BuildPanel(panels[row], static_cast<int>(row), false);
}

// Panel row r takes layout rows 2r (legend) and 2r+1 (axes). For example, panel 2 uses rows 4 and
// 5.
void ChartPlot::BuildPanel(const ChartPanelPlan& plan, int row, bool placeholder) {
    auto* rect = new QCPAxisRect(this, true);
    plotLayout()->addElement(2 * row + 1, 0, rect);
    // Shared left and right margins line up the x axes of all panels, whatever their value labels'
    // widths.
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, marginGroup_);
    QCPAxis* keyAxis = rect->axis(QCPAxis::atBottom);
    // Counts at least one panel, so the lone placeholder counts as last. With three panels, row 2
    // gives 3 >= 3 and is the one that labels the x axis.
    SetUpKeyAxis(keyAxis, row + 1 >= static_cast<int>(std::max<std::size_t>(model_->Panels().size(), 1)));
    rect->axis(QCPAxis::atTop)->setVisible(false);
    QCPAxis* left = rect->axis(QCPAxis::atLeft);
    QCPAxis* right = rect->axis(QCPAxis::atRight);
    // A placeholder adds nothing to valueAxes_, which holds only axes from the model's plans.
    if (!placeholder) AddValueAxis(left, plan.left);
    right->setVisible(plan.right.has_value());
    if (plan.right) {
        right->setTickLabels(true);
        AddValueAxis(right, *plan.right);
    }

    QCPLegend* panelLegend = AddPanelLegend(row);
    // Left-axis channels come first, then right-axis ones. Legend entries and graphs_ keep that
    // order.
    for (std::size_t channel : plan.left.channels) AddChannelGraph(channel, keyAxis, left, panelLegend);
    if (plan.right) {
        for (std::size_t channel : plan.right->channels) AddChannelGraph(channel, keyAxis, right, panelLegend);
    }
    // A legend with no entries, as on the placeholder, is hidden.
    panelLegend->setVisible(panelLegend->itemCount() > 0);
    QCPItemStraightLine* marker = AddPanelMarker(rect);
    // While the model scales values itself, a vertical drag is refused.
    rect->setRangeDrag(model_->AutoY() ? Qt::Horizontal : Qt::Horizontal | Qt::Vertical);
    // A vertical drag moves both value axes of a panel together when it has a right one.
    rect->setRangeDragAxes(QList<QCPAxis*>{keyAxis}, plan.right ? QList<QCPAxis*>{left, right} : QList<QCPAxis*>{left});
    // A drag moves this panel's axes; the model has every panel follow.
    connect(keyAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& range) { model_->SetXRange({range.lower, range.upper}); });
    // panelItems_ is in row order; ShowView and MarkedRecord rely on the last and first entries.
    panelItems_.push_back(Panel{rect, panelLegend, marker});
}

// One tick per step-th state, at the state's index as value. For example, five names with step 2
// give ticks at 0, 2 and 4.
QSharedPointer<QCPAxisTickerText> ChartPlot::StateTicker(std::span<const std::string_view> names, int step) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (std::size_t state = 0; state < names.size(); state += static_cast<std::size_t>(step)) {
        ticker->addTick(static_cast<double>(state), Latin1(names[state]));
    }
    return ticker;
}

// Runs after every layout. It replots only when a count really changed: the replot lays out again,
// the counts then match, and the loop ends.
void ChartPlot::FitValueLabels() {
    bool changed = false;
    // A time label is about this wide; fewer ticks on a narrow chart keep them apart.
    constexpr int kPixelsPerTimeLabel = 160;
    // A viewport 800 px wide gives 5 time ticks; one 250 px wide gives 1, raised to 2.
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
            // A rect 200 px high gives 5 ticks; 60 px gives 1, raised to 2; 500 px gives 12,
            // capped at 8.
            const int count = std::clamp(axis->axisRect()->height() / kPixelsPerValueTick, 2, kMostValueTicks);
            if (axis->ticker()->tickCount() == count) return;
            axis->ticker()->setTickCount(count);
            changed = true;
            return;
        }
        // Every state named while the names fit above each other, else every second, third, ...
        const double pixelsPerState = axis->axisRect()->height() / static_cast<double>(names.size());
        const double labelHeight = QFontMetrics(axis->tickLabelFont()).height() * 1.1;
        // For example, 20 states on 100 px give 5 px each. A 15 px font makes 16.5 px labels, so
        // the step is ceil(3.3) = 4. The 1 px floor keeps a rect with no height from dividing by
        // zero.
        const int step = std::max(1, static_cast<int>(std::ceil(labelHeight / std::max(pixelsPerState, 1.0))));
        const auto current = axis->ticker().dynamicCast<QCPAxisTickerText>();
        // Labels that step leaves, rounded up: 20 states at step 4 give 5. A new ticker is made
        // only when this differs from the current one.
        const int named = static_cast<int>((names.size() + static_cast<std::size_t>(step) - 1) / static_cast<std::size_t>(step));
        // Only a text ticker is rebuilt here; an axis whose ticker is of another kind is left as
        // it is.
        if (!current || current->ticks().size() == named) return;
        axis->setTicker(StateTicker(names, step));
        changed = true;
    };
    const auto& axes = model_->ValueAxes();
    // Walks only the indexes present in both the model's axes and valueAxes_.
    for (std::size_t axis = 0; axis < axes.size() && axis < valueAxes_.size(); ++axis) {
        thin(model_->PlanOf(axes[axis]), valueAxes_[axis]);
    }
    // The ticks of this drawing were made before the layout: the next one shows the change.
    if (changed) replot(rpQueuedReplot);
}

void ChartPlot::SetUpKeyAxis(QCPAxis* keyAxis, bool lastPanel) {
    const bool time = model_->XMode() == ChartAxisMode::Time;
    if (time) {
        // UTC times on the key axis; the keys are then seconds, as MarkTime states.
        keyAxis->setTicker(QSharedPointer<UtcTimeTicker>::create());
    } else {
        // On a record axis, ticks fall only on whole record numbers, in steps that are multiples
        // of 1.
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(1);
        ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
        keyAxis->setTicker(ticker);
    }
    // Stacked panels share the x axis: only the lowest one labels it.
    keyAxis->setTickLabels(lastPanel);
    if (lastPanel) keyAxis->setLabel(time ? QStringLiteral("UTC") : QStringLiteral("record"));
}

QCPLegend* ChartPlot::AddPanelLegend(int row) {
    // Made without a parent; the layout grid that receives it becomes its owner.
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
    // The left margin joins the panels' group, so legend text starts where the axes start.
    panelLegend->setMarginGroup(QCP::msLeft, marginGroup_);
    QFont legendFont = font();
    // Legend text is 90% of the widget's font size.
    legendFont.setPointSizeF(legendFont.pointSizeF() * 0.9);
    panelLegend->setFont(legendFont);
    return panelLegend;
}

QCPItemStraightLine* ChartPlot::AddPanelMarker(QCPAxisRect* rect) {
    // The straight line is infinite; clipping it to its own rect keeps it out of the other panels.
    auto* marker = new QCPItemStraightLine(this);
    marker->setLayer(kMarkerLayer);
    marker->setClipAxisRect(rect);
    // Coordinates are on the panel's bottom and left axes, so x follows the panel's key range.
    marker->point1->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    marker->point2->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    marker->setPen(QPen(kMarkerColor, 1));
    marker->setSelectable(false);
    // Stays hidden until DrawMarker gets a finite key.
    marker->setVisible(false);
    return marker;
}

void ChartPlot::AddValueAxis(QCPAxis* axis, const ChartAxisPlan& plan) {
    // The index is this axis's position in valueAxes_, which the model takes as its own axis index
    // in SetAxisRange.
    const std::size_t index = valueAxes_.size();
    valueAxes_.push_back(axis);
    axis->setLabel(QString::fromStdString(plan.label));
    // A state axis starts with every name; FitValueLabels thins them once the rect's height is
    // known.
    if (const auto names = StateNamesOf(plan); !names.empty()) {
        axis->setTicker(StateTicker(names, 1));
    } else {
        axis->setTicker(QSharedPointer<ValueAxisTicker>::create());
    }
    // A vertical drag moves this axis; the model keeps the range.
    connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this, index](const QCPRange& range) { model_->SetAxisRange(index, {range.lower, range.upper}); });
}

// Each channel gets three graphs on the same axes: the solid line (the only one in the legend), a
// dashed mean that starts hidden, and discs for lone points.
void ChartPlot::AddChannelGraph(std::size_t channel, QCPAxis* keyAxis, QCPAxis* valueAxis, QCPLegend* panelLegend) {
    const QColor color = ColourOf(channel);
    auto* line = new QCPGraph(keyAxis, valueAxis);
    line->setPen(QPen(color, 1));
    line->setAdaptiveSampling(true);
    // Named states are drawn as steps that hold each value until the next point; numbers are
    // joined by straight lines.
    line->setLineStyle(ChannelStateNames(channel).empty() ? QCPGraph::lsLine : QCPGraph::lsStepLeft);
    line->setName(ChannelTitle(channel));
    line->addToLegend(panelLegend);
    auto* mean = new QCPGraph(keyAxis, valueAxis);
    mean->setPen(QPen(color.lighter(140), 1, Qt::DashLine));
    mean->setVisible(false);
    auto* lonePoints = new QCPGraph(keyAxis, valueAxis);
    lonePoints->setLineStyle(QCPGraph::lsNone);
    lonePoints->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, color, kLonePointSize));
    const bool onRightAxis = valueAxis->axisType() == QCPAxis::atRight;
    // The channel's row in the series. Without one, the count of charted channels is used.
    const std::size_t row = model_->RowOf(channel).value_or(model_->Series().channels.size());
    ChannelGraphs added{channel, row, line, mean, lonePoints, onRightAxis};
    // Limit bands and out-of-limits dots are made only for a channel with some limit; redPoints
    // being non-null marks such a channel below.
    if (limits_ != nullptr && limits_->Of(channel).Any()) {
        limitBands_.push_back(std::make_unique<LimitBands>(*this, valueAxis->axisRect(), keyAxis, valueAxis));
        limitBands_.back()->Show(limits_->Of(channel));
        added.yellowPoints = OutOfLimitsGraph(keyAxis, valueAxis, LimitColour::Yellow);
        added.redPoints = OutOfLimitsGraph(keyAxis, valueAxis, LimitColour::Red);
    }
    graphs_.push_back(added);
}

QCPGraph* ChartPlot::OutOfLimitsGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, LimitColour colour) {
    // Outlined, so that the colour shows on a line of any colour, also printed.
    const QColor fill = colour == LimitColour::Red ? QColor(215, 0, 0) : QColor(240, 190, 0);
    auto* points = new QCPGraph(keyAxis, valueAxis);
    points->setLineStyle(QCPGraph::lsNone);
    // A black outline around a 7 px circle filled red or yellow.
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 1), fill, kLonePointSize + 2));
    return points;
}

// Rebuilds, for each channel with limits, the yellow and red dots from the whole series row.
void ChartPlot::FillOutOfLimits() {
    const ChartSeries& series = model_->Series();
    for (const ChannelGraphs& graphs : graphs_) {
        if (graphs.redPoints == nullptr) continue;
        QVector<double> yellowKeys, yellowValues, redKeys, redValues;
        const auto& row = series.values[graphs.row];
        for (std::size_t point = 0; point < row.size(); ++point) {
            // Non-finite values, such as breaks between passes, are not checked.
            if (!std::isfinite(row[point])) continue;
            // Only Yellow and Red are collected; any other result leaves the point off both
            // graphs.
            const LimitColour colour = limits_->Check(graphs.channel, row[point]).colour;
            if (colour == LimitColour::Yellow) {
                yellowKeys.push_back(series.keys[point]);
                yellowValues.push_back(row[point]);
            } else if (colour == LimitColour::Red) {
                redKeys.push_back(series.keys[point]);
                redValues.push_back(row[point]);
            }
        }
        // The keys come in series order, so they are passed as already sorted.
        graphs.yellowPoints->setData(yellowKeys, yellowValues, true);
        graphs.redPoints->setData(redKeys, redValues, true);
    }
}

// Sums over the channels with limits: the first value counts yellow dots, the second red ones.
std::pair<int, int> ChartPlot::OutOfLimitsPointsShown() const {
    std::pair<int, int> shown{0, 0};
    for (const ChannelGraphs& graphs : graphs_) {
        if (graphs.redPoints == nullptr) continue;
        shown.first += graphs.yellowPoints->dataCount();
        shown.second += graphs.redPoints->dataCount();
    }
    return shown;
}

// Bands and dot graphs are made only in AddChannelGraph, so new limits mean a full rebuild and an
// immediate replot.
void ChartPlot::ShowLimits(const LimitSet* limits) {
    limits_ = limits;
    BuildPanels();
    FillGraphs();
    ShowView();
    MarkAgain();
    replot();
}

int ChartPlot::LimitBandsShown() const {
    int shown = 0;
    for (const auto& bands : limitBands_) shown += bands->Shown();
    return shown;
}

// A channel's colour is stored on first use and never changes afterwards.
QColor ChartPlot::ColourOf(std::size_t channel) {
    if (const auto known = colours_.find(channel); known != colours_.end()) return known->second;
    // The first colour no charted channel has, or the next in turn once all are taken.
    const auto& charted = model_->Series().channels;
    // Fallback once all eight colours are in use by charted channels. For example, with 10 stored
    // colours it picks index 10 % 8 = 2.
    QColor colour = kSeriesColors[colours_.size() % kSeriesColors.size()];
    for (const QColor& candidate : kSeriesColors) {
        // Only colours of channels now charted count as taken. For example, if channel 3 had blue
        // and is no longer charted, a new channel 7 gets blue.
        const bool taken = std::any_of(charted.begin(), charted.end(), [&](std::size_t other) {
            const auto known = colours_.find(other);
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

void ChartPlot::FillGraphs() {
    const ChartSeries& series = model_->Series();
    // One copy of the keys serves every channel's line.
    const QVector<double> keys = AsQVector(series.keys);
    for (const ChannelGraphs& graphs : graphs_) {
        graphs.line->setData(keys, AsQVector(series.values[graphs.row]), true);
    }
    FillMeans();
    FillLonePoints();
    FillOutOfLimits();
}

// Appends the series from firstPoint on to each line. Means, lone points and out-of-limits dots
// are rebuilt in full.
void ChartPlot::AddPoints(std::size_t firstPoint) {
    // Zero means the whole series is new, so everything is refilled.
    if (firstPoint == 0) {
        FillGraphs();
        return;
    }
    const ChartSeries& series = model_->Series();
    // For example, with 100 keys and firstPoint 95, the last 5 keys and values are appended.
    const auto begin = series.keys.begin() + static_cast<std::ptrdiff_t>(firstPoint);
    const QVector<double> keys(begin, series.keys.end());
    for (const ChannelGraphs& graphs : graphs_) {
        const auto& row = series.values[graphs.row];
        graphs.line->addData(keys, QVector<double>(row.begin() + static_cast<std::ptrdiff_t>(firstPoint), row.end()),
                             true);
    }
    FillMeans();
    FillLonePoints();
    FillOutOfLimits();
}

// The lone points are asked of the model for each channel and replace the old ones.
void ChartPlot::FillLonePoints() {
    for (const ChannelGraphs& graphs : graphs_) {
        const ChartPoints lone = model_->LonePointsOf(graphs.channel);
        graphs.lonePoints->setData(AsQVector(lone.keys), AsQVector(lone.values), true);
    }
}

void ChartPlot::FillMeans() {
    // Keys are copied only for a window above 1; otherwise the vector stays empty.
    const QVector<double> keys = model_->RunningMeanWindow() > 1 ? AsQVector(model_->Series().keys) : QVector<double>{};
    for (const ChannelGraphs& graphs : graphs_) {
        const bool shown = model_->DrawsMeanOf(graphs.channel);
        graphs.mean->setVisible(shown);
        if (!shown) {
            // A hidden mean drops its data as well, so none is kept while it is not shown.
            graphs.mean->data()->clear();
            continue;
        }
        graphs.mean->setData(keys, AsQVector(model_->MeanOf(graphs.channel)), true);
    }
}

void ChartPlot::SetDragDirections() {
    for (const Panel& panel : panelItems_) {
        // Same rule as in BuildPanel, applied to every existing rect.
        panel.rect->setRangeDrag(model_->AutoY() ? Qt::Horizontal : Qt::Horizontal | Qt::Vertical);
    }
}

QCPRange ChartPlot::KeyRange() const {
    const ChartRange range = model_->XRange();
    return QCPRange(range.lower, range.upper);
}

void ChartPlot::ShowView() {
    // Axes already at the model's ranges tell nothing, so the model hears no echo.
    const QCPRange keys = KeyRange();
    // A time axis without a point would count from 1970: it names no times then.
    const bool timeless = model_->XMode() == ChartAxisMode::Time && model_->Series().keys.empty();
    for (std::size_t row = 0; row < panelItems_.size(); ++row) {
        QCPAxis* keyAxis = panelItems_[row].rect->axis(QCPAxis::atBottom);
        keyAxis->setRange(keys);
        // Only the lowest panel labels x, and none does on a time axis with no points.
        keyAxis->setTickLabels(!timeless && row + 1 == panelItems_.size());
    }
    const auto& axes = model_->ValueAxes();
    for (std::size_t axis = 0; axis < axes.size() && axis < valueAxes_.size(); ++axis) {
        // Value ranges are applied by index, up to the shorter of the two lists.
        valueAxes_[axis]->setRange(axes[axis].range.lower, axes[axis].range.upper);
    }
    UpdateLegends();
}

// Builds "title   min …   max …   mean …" from the model's statistics over the visible range, or
// just the title when there are none.
QString ChartPlot::LegendText(std::size_t channel) const {
    const auto statistics = model_->VisibleStatistics(channel);
    if (!statistics) return ChannelTitle(channel);
    const auto number = [this](double value) { return QString::fromStdString(FormatTwoDecimals(value, decimalSeparator_)); };
    const auto valueText = [&](double value) {
        // A value with its own display text, such as a state name, is shown as that text; other
        // values are shown with two decimals.
        const auto shown = ChannelDisplayText(channel, value, decimalSeparator_);
        return shown ? QString::fromStdString(*shown).trimmed() : number(value);
    };
    const QString range = QStringLiteral("%1   min %2   max %3")
                              .arg(ChannelTitle(channel), valueText(statistics->minimum), valueText(statistics->maximum));
    // A mean of named states names no state.
    return ChannelStateNames(channel).empty() ? range + QStringLiteral("   mean ") + number(statistics->mean) : range;
}

int ChartPlot::LegendWidth() const {
    int width = 0;
    // The widest minimum size among all panel legends.
    for (const Panel& panel : panelItems_) width = std::max(width, panel.legend->minimumOuterSizeHint().width());
    return width;
}

void ChartPlot::UpdateLegends() {
    for (const ChannelGraphs& graphs : graphs_) {
        const QString text = LegendText(graphs.channel);
        // Entries of channels on a right axis get "(right axis)" appended.
        graphs.line->setName(graphs.onRightAxis ? text + QStringLiteral("   (right axis)") : text);
    }
}

QCPAxis* ChartPlot::ValueAxis(const std::string& axisKey) const {
    const auto& axes = model_->ValueAxes();
    for (std::size_t axis = 0; axis < axes.size() && axis < valueAxes_.size(); ++axis) {
        // Matches by the key of each axis's plan; the first match wins.
        if (model_->PlanOf(axes[axis]).key == axisKey) return valueAxes_[axis];
    }
    return nullptr;
}

// Linear search; the pointer stays valid only until graphs_ is rebuilt by the next layout.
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

// Clearing the time makes MarkAgain follow the record, which finds the record's new key after a
// rebuild.
void ChartPlot::MarkRecord(int record) {
    markedRecord_ = record;
    markedTime_.reset();
    DrawMarker(model_->KeyOfRecord(record));
}

void ChartPlot::MarkTime(std::optional<double> seconds) {
    // 0 here means no record. A missing time becomes NaN, which hides the line.
    markedRecord_ = 0;
    markedTime_ = seconds;
    DrawMarker(seconds.value_or(std::numeric_limits<double>::quiet_NaN()));
}

void ChartPlot::MarkAgain() {
    if (markedTime_) {
        DrawMarker(*markedTime_);
    } else {
        DrawMarker(model_->KeyOfRecord(markedRecord_));
    }
}

std::optional<double> ChartPlot::MarkedTime() const {
    // A time stored while the line is hidden (for example, no points yet) is not reported.
    if (panelItems_.empty() || !panelItems_.front().marker->visible()) return std::nullopt;
    return markedTime_;
}

void ChartPlot::DrawMarker(double key) {
    // A finite key on an empty chart still draws nothing.
    const bool shown = std::isfinite(key) && !model_->Series().keys.empty();
    for (const Panel& panel : panelItems_) {
        // Both points share the key, so the infinite line is vertical; the y values only need to
        // differ.
        panel.marker->point1->setCoords(key, 0);
        panel.marker->point2->setCoords(key, 1);
        panel.marker->setVisible(shown);
    }
    // Only the buffered marker layer is redrawn; the graphs and axes stay as they are.
    layer(kMarkerLayer)->replot();
}

void ChartPlot::SetMarkerLayerVisible(bool visible) { layer(kMarkerLayer)->setVisible(visible); }

int ChartPlot::MarkedRecord() const {
    return !panelItems_.empty() && panelItems_.front().marker->visible() ? markedRecord_ : 0;
}

// rect() is the inner area between the axes, so a position over tick labels or legends finds no
// panel.
QCPAxisRect* ChartPlot::RectAt(const QPointF& position) const {
    for (const Panel& panel : panelItems_) {
        if (panel.rect->rect().contains(position.toPoint())) return panel.rect;
    }
    return nullptr;
}

std::vector<std::size_t> ChartPlot::ValueAxesIn(const QCPAxisRect* rect) const {
    std::vector<std::size_t> inRect;
    for (std::size_t axis = 0; axis < valueAxes_.size(); ++axis) {
        if (valueAxes_[axis]->axisRect() == rect) inRect.push_back(axis);
    }
    return inRect;
}

// Record numbers start at 1; 0 means no record under the position.
int ChartPlot::RecordAt(const QPoint& position) const {
    QCPAxisRect* rect = RectAt(position);
    if (rect == nullptr) return 0;
    const QCPAxis* keyAxis = rect->axis(QCPAxis::atBottom);
    const double key = keyAxis->pixelToCoord(position.x());
    const auto nearest = model_->NearestRecord(key);
    if (!nearest) return 0;
    // A pointer in a gap between passes points at no record.
    constexpr double kNearestPixels = 24;
    // The model's distance is in key units and is turned into pixels at the pointer. For example,
    // at 10 px per key a distance of 3 keys is 30 px, more than 24, so no record.
    const double pixels = std::fabs(keyAxis->coordToPixel(key + nearest->distance) - keyAxis->coordToPixel(key));
    return pixels <= kNearestPixels ? nearest->record : 0;
}

QString ChartPlot::ValueLine(std::size_t channel, const QString& values) const {
    // trimmed drops the trailing space when the unit is empty: "Mode: Idle" instead of "Mode: Idle
    // ".
    return (Latin1(ChannelTable::At(channel).name) + QStringLiteral(": ") + values + QLatin1Char(' ') +
            Latin1(ChannelTable::At(channel).unit))
        .trimmed();
}

QString ChartPlot::ValueText(std::size_t channel, double value) const {
    const std::string text =
        ChannelDisplayText(channel, value, decimalSeparator_).value_or(FormatTwoDecimals(value, decimalSeparator_));
    return QString::fromStdString(text).trimmed();
}

QString ChartPlot::ToolTipText(int record) const {
    const ChartSource& source = model_->Source();
    const auto& channels = model_->Series().channels;
    // A point that stands for many records is answered from the envelope. Its minima and maxima
    // are matched to channels by row index.
    if (const auto envelope = source.Envelope(record)) {
        // A column of many records: their span, count and least and greatest values.
        QStringList lines;
        for (const std::string& line : envelope->heading) lines << QString::fromStdString(line);
        for (std::size_t row = 0; row < channels.size() && row < envelope->minima.size(); ++row) {
            lines << ValueLine(channels[row], QStringLiteral("min %1 max %2")
                                                  .arg(ValueText(channels[row], envelope->minima[row]),
                                                       ValueText(channels[row], envelope->maxima[row])));
        }
        return lines.join(QLatin1Char('\n'));
    }
    const TelemetryRecord* entry = model_->Record(record);
    if (entry == nullptr) return QString();
    QStringList lines;
    const std::vector<std::string> heading = source.RecordHeading(record);
    for (const std::string& line : heading) lines << QString::fromStdString(line);
    // Without a heading from the source, the record number and, when present, its timestamp are
    // shown.
    if (heading.empty()) {
        lines << QStringLiteral("Record %1").arg(record);
        if (!entry->Timestamp.empty()) lines << Latin1(entry->Timestamp) + QStringLiteral(" UTC");
    }
    // A record's Values are indexed by channel number, not by series row.
    for (std::size_t channel : channels) lines << ValueLine(channel, ValueText(channel, entry->Values[channel]));
    return lines.join(QLatin1Char('\n'));
}

void ChartPlot::ZoomValues(QCPAxisRect* rect, double factor, const QPointF& center) {
    std::vector<ChartModel::ValueZoom> zooms;
    // Each value axis in the rect zooms about the value under the pointer's y.
    for (std::size_t axis : ValueAxesIn(rect)) zooms.push_back({axis, valueAxes_[axis]->pixelToCoord(center.y())});
    model_->ZoomValues(zooms, factor);
}

// The rect is picked by the box's centre; a box centred outside every panel does nothing.
void ChartPlot::ZoomToBox(const QRect& box) {
    QCPAxisRect* rect = RectAt(box.center());
    if (rect == nullptr) return;
    QCPAxis* keyAxis = rect->axis(QCPAxis::atBottom);
    const double left = keyAxis->pixelToCoord(box.left());
    const double right = keyAxis->pixelToCoord(box.right());
    std::vector<ChartModel::AxisRange> values;
    for (std::size_t axis : ValueAxesIn(rect)) {
        const double bottom = valueAxes_[axis]->pixelToCoord(box.bottom());
        const double top = valueAxes_[axis]->pixelToCoord(box.top());
        // Pixel y grows downward, so the min and max put the range in order either way.
        values.push_back({axis, {std::min(bottom, top), std::max(bottom, top)}});
    }
    model_->ZoomToBox({std::min(left, right), std::max(left, right)}, values);
}

void ChartPlot::wheelEvent(QWheelEvent* event) {
    QCPAxisRect* rect = RectAt(event->position());
    // Some systems turn Shift+wheel into a sideways wheel.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (rect == nullptr || delta == 0) return;
    // 120 is one notch: up 120 gives 0.85, down 120 gives 1/0.85 ≈ 1.18, and half a notch (60)
    // gives about 0.92.
    const double factor = std::pow(kWheelZoom, delta / 120.0);
    if (event->modifiers() & Qt::ShiftModifier) {
        ZoomValues(rect, factor, event->position());
    } else {
        // Without Shift, x zooms about the key under the pointer.
        model_->ZoomX(factor, rect->axis(QCPAxis::atBottom)->pixelToCoord(event->position().x()));
    }
    // The event is accepted so it does not go on to a parent.
    event->accept();
}

void ChartPlot::mousePressEvent(QMouseEvent* event) {
    // Kept for the click test on release, for any button.
    pressPosition_ = event->pos();
    if (event->button() == Qt::RightButton) {
        // A right press starts the zoom box and is kept from QCustomPlot, so it starts no drag.
        zoomBoxOrigin_ = event->pos();
        zoomBox_->setGeometry(QRect(zoomBoxOrigin_, QSize()));
        zoomBox_->show();
        return;
    }
    QCustomPlot::mousePressEvent(event);
}

void ChartPlot::mouseMoveEvent(QMouseEvent* event) {
    if (zoomBox_->isVisible()) {
        // normalized keeps the box valid when the pointer moves up or left of its origin.
        zoomBox_->setGeometry(QRect(zoomBoxOrigin_, event->pos()).normalized());
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
    // The tooltip appears only with no button held; a drag hides it.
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
        // A box smaller than the limit is hidden without zooming.
        if (box.width() >= kSmallestZoomBoxPixels && box.height() >= kSmallestZoomBoxPixels) ZoomToBox(box);
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
    const bool isClick = (event->pos() - pressPosition_).manhattanLength() <= kClickSlackPixels;
    // Sequence for a double click: the first release starts the timer, the double-click event
    // stops it and sets inDoubleClick_, the second release starts nothing and clears the flag.
    if (const int record = RecordAt(event->pos());
        isClick && record > 0 && event->button() == Qt::LeftButton && !inDoubleClick_) {
        clickedRecord_ = record;
        // A click waits for a second one: the first click of a double click shows no record.
        pendingClick_->start(QApplication::doubleClickInterval());
    }
    inDoubleClick_ = false;
}

void ChartPlot::mouseDoubleClickEvent(QMouseEvent* event) {
    // Stopping the timer drops the first click's record; the double click resets the view instead.
    pendingClick_->stop();
    inDoubleClick_ = true;
    QCustomPlot::mouseDoubleClickEvent(event);
    model_->ResetView();
}

void ChartPlot::keyPressEvent(QKeyEvent* event) {
    // Home resets the view the same way a double click does.
    if (event->key() == Qt::Key_Home) {
        model_->ResetView();
        return;
    }
    QCustomPlot::keyPressEvent(event);
}

void ChartPlot::resizeEvent(QResizeEvent* event) {
    QCustomPlot::resizeEvent(event);
    // The model is given the widget's width in pixels as its count of pixel columns.
    model_->SetPixelColumns(width());
}

}  // namespace pelorin::ui
