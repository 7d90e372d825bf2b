#pragma once

#include <qcustomplot.h>

#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "output/ChartSetup.h"
#include "telemetry/ChartPanels.h"
#include "telemetry/ChartSeries.h"
#include "telemetry/RecordStore.h"

class QRubberBand;
class QTimer;

namespace pelorin::ui {

// The analysis chart: the charted channels of the store over record numbers
// or UTC time, laid out in panels by unit, a line per channel (steps for a
// named state), breaks between passes, the visible minimum, maximum and
// mean of each channel in its legend, and a line through the shown record.
// The wheel zooms x, Shift+wheel the values under the pointer, dragging
// pans, the right button draws a box to zoom into, a double click or Home
// shows everything again.
class ChartPlot : public QCustomPlot {
    Q_OBJECT

public:
    ChartPlot(const RecordStore& store, char decimalSeparator, QWidget* parent = nullptr);

    // Charts the store as the setup says: its channels, x axis, ranges and
    // overlays. Records are read anew.
    void Show(const ChartSetup& setup);
    // Adds the records first to last, just appended to the store; a view of
    // all points grows with them, a zoomed view stays.
    void AppendRecords(int first, int last);
    // The setup with the ranges now shown, for saving.
    ChartSetup CurrentSetup() const;
    const ChartSeries& Series() const { return series_; }
    const std::vector<ChartPanelPlan>& Panels() const { return panels_; }

    // All points, and each value axis fitted to them.
    void ResetView();
    void SetAutoY(bool on);
    bool AutoY() const { return setup_.autoY; }
    // Fixes the value range of the axis with this key; auto Y goes off.
    void SetValueRange(const std::string& axisKey, ChartRange range);
    void SetRunningMean(int window);
    // The channels drawn with their running mean; nothing: every charted one.
    void SetRunningMeanChannels(const std::optional<std::vector<std::size_t>>& channels);

    QCPRange KeyRange() const;
    // The value axis of a panel's plan with this key, or nullptr.
    QCPAxis* ValueAxis(const std::string& axisKey) const;
    QCPGraph* GraphOf(std::size_t channel) const;
    QCPGraph* MeanGraphOf(std::size_t channel) const;
    // The dots of a channel's records that have no neighbour to draw a line to.
    QCPGraph* LonePointsOf(std::size_t channel) const;
    // The legend text of a channel: name, unit and the visible statistics.
    QString LegendText(std::size_t channel) const;

    // A line through the record in every panel; none when the chart does
    // not hold the record (or, on a time axis, it has no time).
    void MarkRecord(int record);
    // Shows or hides the line through the shown record, e.g. for a picture.
    void SetMarkerLayerVisible(bool visible);
    // The record the line stands at, 0 while none is drawn.
    int MarkedRecord() const;
    // The record of the point nearest to a widget position, or 0.
    int RecordAt(const QPoint& position) const;
    // The key of a record on this chart's x axis; NaN when it has none.
    double KeyOfRecord(int record) const;

    // The text a pointer over the record shows: number, time, each value.
    QString ToolTipText(int record) const;

signals:
    void recordClicked(int record);
    // Auto Y went on or off, or a value range changed.
    void valueRangesChanged();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct ChannelGraphs {
        std::size_t channel = 0;
        std::size_t row = 0;
        QCPGraph* line = nullptr;
        QCPGraph* mean = nullptr;
        // The points with no neighbour to draw a line to, as dots.
        QCPGraph* lonePoints = nullptr;
        bool onRightAxis = false;
    };
    struct Panel {
        QCPAxisRect* rect = nullptr;
        QCPLegend* legend = nullptr;
        QCPItemStraightLine* marker = nullptr;
    };

    // Each value axis with the plan it shows, panel by panel, left before right.
    void ForEachValueAxis(const std::function<void(const ChartAxisPlan&, QCPAxis*)>& visit) const;
    const ChannelGraphs* GraphsOf(std::size_t channel) const;
    void ClearPanels();
    void BuildPanels();
    void BuildPanel(const ChartPanelPlan& plan, int row, QCPMarginGroup* margins);
    void SetUpKeyAxis(QCPAxis* keyAxis, bool lastPanel);
    QCPLegend* AddPanelLegend(int row, QCPMarginGroup* margins);
    QCPItemStraightLine* AddPanelMarker(QCPAxisRect* rect);
    void SetUpValueAxis(QCPAxis* axis, const ChartAxisPlan& plan);
    static QSharedPointer<QCPAxisTickerText> StateTicker(std::span<const std::string_view> names, int step);
    // Fewer time labels on a narrow chart, fewer numbers on a low value
    // axis, fewer names on a state axis too short for all of them.
    void FitValueLabels();
    void AddChannelGraph(std::size_t channel, QCPAxis* keyAxis, QCPAxis* valueAxis, QCPLegend* panelLegend);
    void FillGraphs();
    void FillMeans();
    void FillLonePoints();
    QColor ColourOf(std::size_t channel);
    void ShareKeyRange(const QCPRange& range);
    QCPRange AllKeysRange() const;
    void FitValueAxes();
    void UpdateLegends();
    void ApplySetupRanges();
    QCPAxisRect* RectAt(const QPointF& position) const;
    void ZoomKeys(double factor, double center);
    void ZoomValues(QCPAxisRect* rect, double factor, const QPointF& center);
    void ZoomToBox(const QRect& box);
    std::size_t RowOf(std::size_t channel) const;
    bool IsStateChannel(std::size_t channel) const;

    const RecordStore& store_;
    char decimalSeparator_;
    ChartSetup setup_;
    ChartSeries series_;
    std::vector<ChartPanelPlan> panels_;
    std::vector<Panel> panelItems_;
    QCPMarginGroup* marginGroup_ = nullptr;
    std::vector<ChannelGraphs> graphs_;
    // A channel keeps its colour while the window lives, also when others come and go.
    std::map<std::size_t, QColor> colours_;
    int markedRecord_ = 0;
    bool sharingRange_ = false;
    QPoint pressPosition_;
    QRubberBand* zoomBox_ = nullptr;
    QPoint zoomBoxOrigin_;
    QTimer* pendingClick_ = nullptr;
    int clickedRecord_ = 0;
    bool inDoubleClick_ = false;
};

}  // namespace pelorin::ui
