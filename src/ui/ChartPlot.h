#pragma once

#include <qcustomplot.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "telemetry/ChartModel.h"
#include "telemetry/ChartSource.h"
#include "telemetry/RecordStore.h"

class QRubberBand;
class QTimer;

namespace pelorin {
class LimitSet;
enum class LimitColour : std::uint8_t;
}

namespace pelorin::ui {

class LimitBands;

// The analysis chart: draws what its ChartModel holds, the charted channels
// over record numbers or UTC time, laid out in panels by unit, a line per
// channel (steps for a named state), breaks between passes, the visible
// minimum, maximum and mean of each channel in its legend, and a line
// through the shown record. The user's navigation goes to the model as
// requests and is drawn once the model tells what changed: the wheel zooms
// x, Shift+wheel the values under the pointer, dragging pans, the right
// button draws a box to zoom into, a double click or Home shows everything.
class ChartPlot : public QCustomPlot, private ChartModelListener {
    Q_OBJECT

public:
    // A chart of the store's records.
    ChartPlot(const RecordStore& store, char decimalSeparator, QWidget* parent = nullptr);
    // A chart of whatever the source gives.
    ChartPlot(std::unique_ptr<ChartSource> source, char decimalSeparator, QWidget* parent = nullptr);
    ~ChartPlot() override;

    ChartModel& Model() { return *model_; }
    const ChartModel& Model() const { return *model_; }

    // Charts the setup: its channels, x axis, ranges and overlays, read anew.
    void Show(const ChartSetup& setup) { model_->SetSetup(setup); }
    ChartSetup CurrentSetup() const { return model_->CurrentSetup(); }
    const ChartSeries& Series() const { return model_->Series(); }
    const std::vector<ChartPanelPlan>& Panels() const { return model_->Panels(); }
    void ResetView() { model_->ResetView(); }
    bool AutoY() const { return model_->AutoY(); }
    void SetValueRange(const std::string& axisKey, ChartRange range) { model_->SetValueRange(axisKey, range); }
    QCPRange KeyRange() const;

    // The first value axis with this key, or nullptr.
    QCPAxis* ValueAxis(const std::string& axisKey) const;
    QCPGraph* GraphOf(std::size_t channel) const;
    QCPGraph* MeanGraphOf(std::size_t channel) const;
    // The dots of a channel's records that have no neighbour to draw a line to.
    QCPGraph* LonePointsOf(std::size_t channel) const;
    // The legend text of a channel: name, unit and the visible statistics.
    QString LegendText(std::size_t channel) const;
    // The width the widest panel legend needs to show its entries whole.
    int LegendWidth() const;

    // A line through the record in every panel; none when the chart does
    // not hold the record (or, on a time axis, it has no time).
    void MarkRecord(int record);
    // The same line at a time (seconds since 1970 on a time axis), for a
    // chart whose points are not the store's records; nothing: no line.
    void MarkTime(std::optional<double> seconds);
    // The time the line stands at, while one is drawn by MarkTime.
    std::optional<double> MarkedTime() const;
    // Draws each charted channel's limits as faint bands behind its values;
    // nullptr: none. The limits must outlive the plot or the next call.
    void ShowLimits(const LimitSet* limits);
    // How many bands are drawn.
    int LimitBandsShown() const;
    // The points drawn as out of limits: yellow ones and red ones.
    std::pair<int, int> OutOfLimitsPointsShown() const;
    // Shows or hides the line through the shown record, e.g. for a picture.
    void SetMarkerLayerVisible(bool visible);
    // The record the line stands at, 0 while none is drawn.
    int MarkedRecord() const;
    // The record of the point nearest to a widget position, or 0.
    int RecordAt(const QPoint& position) const;

    // The text a pointer over the record shows: number, time, each value;
    // over an archived record its exact time and stations; over a point
    // that stands for many records their span and least and greatest values.
    QString ToolTipText(int record) const;

signals:
    void recordClicked(int record);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ChannelGraphs {
        std::size_t channel = 0;
        std::size_t row = 0;
        QCPGraph* line = nullptr;
        QCPGraph* mean = nullptr;
        // The points with no neighbour to draw a line to, as dots.
        QCPGraph* lonePoints = nullptr;
        bool onRightAxis = false;
        // The points out of limits as dots in their colour; null without limits.
        QCPGraph* yellowPoints = nullptr;
        QCPGraph* redPoints = nullptr;
    };
    struct Panel {
        QCPAxisRect* rect = nullptr;
        QCPLegend* legend = nullptr;
        QCPItemStraightLine* marker = nullptr;
    };

    void ChartChanged(const ChartChange& change) override;
    // "Name: values unit" and a value as the table shows it.
    QString ValueLine(std::size_t channel, const QString& values) const;
    QString ValueText(std::size_t channel, double value) const;
    const ChannelGraphs* GraphsOf(std::size_t channel) const;
    void ClearPanels();
    void BuildPanels();
    void BuildPanel(const ChartPanelPlan& plan, int row, bool placeholder);
    void SetUpKeyAxis(QCPAxis* keyAxis, bool lastPanel);
    QCPLegend* AddPanelLegend(int row);
    QCPItemStraightLine* AddPanelMarker(QCPAxisRect* rect);
    void AddValueAxis(QCPAxis* axis, const ChartAxisPlan& plan);
    static QSharedPointer<QCPAxisTickerText> StateTicker(std::span<const std::string_view> names, int step);
    // Fewer time labels on a narrow chart, fewer numbers on a low value
    // axis, fewer names on a state axis too short for all of them.
    void FitValueLabels();
    void AddChannelGraph(std::size_t channel, QCPAxis* keyAxis, QCPAxis* valueAxis, QCPLegend* panelLegend);
    void FillGraphs();
    void AddPoints(std::size_t firstPoint);
    void FillMeans();
    void FillLonePoints();
    QCPGraph* OutOfLimitsGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, LimitColour colour);
    void FillOutOfLimits();
    void SetDragDirections();
    QColor ColourOf(std::size_t channel);
    // The model's x and value ranges on the axes, and its statistics in the legends.
    void ShowView();
    // The line through the shown record, where MarkRecord or MarkTime put it.
    void MarkAgain();
    void DrawMarker(double key);
    void UpdateLegends();
    QCPAxisRect* RectAt(const QPointF& position) const;
    // The indexes of the model's value axes drawn in this rect.
    std::vector<std::size_t> ValueAxesIn(const QCPAxisRect* rect) const;
    void ZoomValues(QCPAxisRect* rect, double factor, const QPointF& center);
    void ZoomToBox(const QRect& box);

    char decimalSeparator_;
    std::unique_ptr<ChartSource> source_;
    std::unique_ptr<ChartModel> model_;
    std::vector<Panel> panelItems_;
    QCPMarginGroup* marginGroup_ = nullptr;
    // One per value axis of the model, in its order.
    std::vector<QCPAxis*> valueAxes_;
    std::vector<ChannelGraphs> graphs_;
    const LimitSet* limits_ = nullptr;
    // Their rectangles go with the panels' items.
    std::vector<std::unique_ptr<LimitBands>> limitBands_;
    // A channel keeps its colour while the window lives, also when others come and go.
    std::map<std::size_t, QColor> colours_;
    int markedRecord_ = 0;
    std::optional<double> markedTime_;
    QPoint pressPosition_;
    QRubberBand* zoomBox_ = nullptr;
    QPoint zoomBoxOrigin_;
    QTimer* pendingClick_ = nullptr;
    int clickedRecord_ = 0;
    bool inDoubleClick_ = false;
};

}  // namespace pelorin::ui
