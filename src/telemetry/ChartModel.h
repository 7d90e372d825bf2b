#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/ChartModelListener.h"
#include "telemetry/ChartPanels.h"
#include "telemetry/ChartSeries.h"
#include "telemetry/ChartSetup.h"
#include "telemetry/ChartSource.h"

namespace pelorin {

// One value axis of the chart: the left or right axis of a panel and the
// values it shows.
struct ChartValueAxis {
    std::size_t panel = 0;
    bool right = false;
    ChartRange range;
};

// Points of one channel, e.g. those with no neighbour to draw a line to.
struct ChartPoints {
    std::vector<double> keys;
    std::vector<double> values;
};

// The record of a chart point and how far its key lies from the one asked about.
struct ChartNearestRecord {
    std::int32_t record = 0;
    double distance = 0;
};

// What an analysis chart shows, without drawing it: the setup (channels,
// x axis, gap limit, panels, running mean, auto Y), the series asked of the
// source, the visible x range and each value axis's range, and the visible
// statistics. Requests that change nothing tell nothing, so a drawing or a
// control that shows the model and hands the user's changes back cannot
// start a loop. Ranges are taken only where a chart can show them.
class ChartModel {
public:
    explicit ChartModel(const ChartSource& source);

    void AddListener(ChartModelListener* listener);
    void RemoveListener(ChartModelListener* listener);

    // Everything anew as the setup says: its channels, axis, overlays and ranges.
    void SetSetup(const ChartSetup& setup);
    // The setup with the ranges now shown (none for x while all points are
    // shown, none for the values while auto Y is on), for saving.
    ChartSetup CurrentSetup() const;

    // Each keeps the view as far as it still means something; a new x axis shows all points.
    void SetChannels(const std::vector<std::size_t>& channels);
    void SetXMode(ChartAxisMode mode);
    void SetGapLimit(std::optional<double> seconds);
    void SetStackAll(bool on);
    void SetRunningMean(int window);
    // The channels drawn with their running mean; nothing: every charted one.
    void SetRunningMeanChannels(const std::optional<std::vector<std::size_t>>& channels);
    void SetAutoY(bool on);
    // Fixes every value axis with this key (the unit, or "state:…") to the
    // range; auto Y goes off. A range not rising is refused.
    void SetValueRange(const std::string& axisKey, ChartRange range);

    // The records first to last were appended to the source: added to the
    // series where they go at its end, else the series is asked for anew.
    // A view of all points grows with them, a zoomed view stays.
    void AppendRecords(std::int32_t first, std::int32_t last);
    // The source was emptied for a new load: the ranges of the last one go.
    void StartNewLoad();
    // The source has more to say (e.g. a finer detail arrived): asked anew, the view kept.
    void SourceChanged();

    // Navigation. All points, each value axis fitted to them.
    void ResetView();
    // The x range as a drag left it.
    void SetXRange(ChartRange range);
    // The x range scaled by `factor` about the key `center`.
    void ZoomX(double factor, double center);
    // Each value axis named by index scaled by `factor` about its center value; auto Y goes off.
    struct ValueZoom {
        std::size_t axis = 0;
        double center = 0;
    };
    void ZoomValues(const std::vector<ValueZoom>& axes, double factor);
    // The x range and the given value axes (by index) as a box drawn over them; auto Y goes off.
    struct AxisRange {
        std::size_t axis = 0;
        ChartRange range;
    };
    void ZoomToBox(ChartRange keys, const std::vector<AxisRange>& values);
    // The range of one value axis (by index) as a drag left it; auto Y goes off.
    void SetAxisRange(std::size_t axis, ChartRange range);
    // Tells the drawing's width, so a source with levels of detail can fit it.
    void SetPixelColumns(int columns);

    const ChartSeries& Series() const { return series_; }
    const std::vector<ChartPanelPlan>& Panels() const { return panels_; }
    // Panel by panel, left before right.
    const std::vector<ChartValueAxis>& ValueAxes() const { return valueAxes_; }
    const ChartAxisPlan& PlanOf(const ChartValueAxis& axis) const;
    // The range of the first value axis with this key.
    std::optional<ChartRange> ValueRange(const std::string& axisKey) const;
    ChartRange XRange() const { return xRange_; }
    // The x range that shows every point, a little room at either end.
    ChartRange AllKeysRange() const;
    ChartAxisMode XMode() const { return setup_.xMode; }
    bool AutoY() const { return setup_.autoY; }
    int RunningMeanWindow() const { return setup_.runningMeanWindow; }

    // The row of a charted channel in the series, or nothing.
    std::optional<std::size_t> RowOf(std::size_t channel) const;
    // Minimum, maximum and mean of the channel's points in the visible x range.
    std::optional<PointStatistics> VisibleStatistics(std::size_t channel) const;
    // Whether the channel is drawn with its running mean, and that mean.
    bool DrawsMeanOf(std::size_t channel) const;
    std::vector<double> MeanOf(std::size_t channel) const;
    ChartPoints LonePointsOf(std::size_t channel) const;
    // The record of the point nearest to the key (break points are no
    // records), or nothing on an empty chart.
    std::optional<ChartNearestRecord> NearestRecord(double key) const;
    // The key of a record on this chart's x axis; NaN when it has none.
    double KeyOfRecord(std::int32_t record) const;
    const TelemetryRecord* Record(std::int32_t record) const { return source_.Record(record); }
    const ChartSource& Source() const { return source_; }

private:
    ChartSeriesRequest Request(std::optional<ChartRange> xRange) const;
    void Rebuild(const ChartSetup& setup, ChartChange& change);
    // The visible statistics for the x range, and auto Y's fit.
    void UpdateStatistics();
    bool FitValueAxes();
    bool SetView(ChartRange xRange, ChartChange& change);
    bool SetAxis(std::size_t axis, ChartRange range);
    bool TurnOffAutoY(ChartChange& change);
    void Tell(const ChartChange& change);

    const ChartSource& source_;
    std::vector<ChartModelListener*> listeners_;
    // Its xRange and yRanges are not kept: xRange_ and valueAxes_ are.
    ChartSetup setup_;
    ChartSeries series_;
    std::vector<ChartPanelPlan> panels_;
    std::vector<ChartValueAxis> valueAxes_;
    ChartRange xRange_;
    std::vector<std::optional<PointStatistics>> visible_;
    int pixelColumns_ = 0;
};

}  // namespace pelorin
