/*
 * Holds what an analysis chart shows, apart from the drawing: a setup, the series the source
 * returns for it, panels planned from the series' channels, one value axis per panel side, the
 * visible x range and per-row statistics for that range. Setup changes go through CurrentSetup and
 * Rebuild, which ask for the series again and replan the panels and axes. Navigation goes through
 * SetView and SetAxis, which refuse a range that IsShowable rejects or that equals the current
 * one. Inside Rebuild and SetView the series comes before AllKeysRange, the x range before the
 * statistics, and the statistics before the value axes are fitted. Each public request gathers a
 * ChartChange and hands it to Tell, which drops empty changes.
 */
#include "telemetry/ChartModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelorin {
namespace {

// Returned by KeyOfRecord when a record has no key on the current axis.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// Room above and below the fitted values.
constexpr double kValueMargin = 0.05;
// A value axis before anything was fitted to it shows this, as the chart
// library's new axes do; an axis with no visible point keeps what it showed.
constexpr ChartRange kFirstValueRange{0, 5};
// The smallest and largest spans a chart can draw.
constexpr double kSmallestSpan = 1e-280;
constexpr double kLargestSpan = 1e250;

// A range the drawing can show: rising, neither too narrow nor too wide.
bool IsShowable(ChartRange range) {
    const double span = range.upper - range.lower;
    // A NaN bound fails every comparison and is refused. The ratio tests refuse a range on one
    // side of zero whose far end divided by its near end overflows, e.g. lower 1e-300 and upper
    // 1e10.
    return range.lower > -kLargestSpan && range.upper < kLargestSpan && span > kSmallestSpan && span < kLargestSpan &&
           !(range.lower > 0 && std::isinf(range.upper / range.lower)) &&
           !(range.upper < 0 && std::isinf(range.lower / range.upper));
}

// Moves both ends toward or away from center by factor, e.g. {0, 10} with factor 0.5 about 4 gives
// {2, 7}. A negative factor flips the ends, so they are swapped back to keep the range rising.
ChartRange Scaled(ChartRange range, double factor, double center) {
    ChartRange scaled{(range.lower - center) * factor + center, (range.upper - center) * factor + center};
    if (scaled.lower > scaled.upper) std::swap(scaled.lower, scaled.upper);
    return scaled;
}

bool IsStateChannel(std::size_t channel) { return !ChannelStateNames(channel).empty(); }

}  // namespace

ChartModel::ChartModel(const ChartSource& source) : source_(source) {
    // No listener can be registered yet, so the change from the first build is dropped.
    ChartChange untold;
    Rebuild(ChartSetup{}, untold);
}

void ChartModel::AddListener(ChartModelListener* listener) { listeners_.push_back(listener); }

void ChartModel::RemoveListener(ChartModelListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void ChartModel::Tell(const ChartChange& change) {
    if (!change.Any()) return;
    // A listener may go while told.
    const std::vector<ChartModelListener*> listeners = listeners_;
    for (ChartModelListener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) listener->ChartChanged(change);
    }
}

ChartSeriesRequest ChartModel::Request(std::optional<ChartRange> xRange) const {
    return ChartSeriesRequest{setup_.channels, setup_.xMode, setup_.gapLimitSeconds, xRange, pixelColumns_};
}

void ChartModel::Rebuild(const ChartSetup& setup, ChartChange& change) {
    setup_ = setup;
    // A negative window is stored as 0, which DrawsMeanOf treats as no mean.
    setup_.runningMeanWindow = std::max(0, setup.runningMeanWindow);
    setup_.xRange.reset();
    setup_.yRanges.clear();
    // The series must come before AllKeysRange, which reads its keys. The request passes the
    // incoming x range even when IsShowable would reject it.
    series_ = source_.Series(Request(setup.xRange));
    panels_ = PlanChartPanels(series_.channels, setup_.stackAll);
    valueAxes_.clear();
    for (std::size_t panel = 0; panel < panels_.size(); ++panel) {
        // Each axis starts at {0, 5} and keeps that range when FitValueAxes finds no visible point
        // for it.
        valueAxes_.push_back(ChartValueAxis{panel, false, kFirstValueRange});
        if (panels_[panel].right) valueAxes_.push_back(ChartValueAxis{panel, true, kFirstValueRange});
    }
    xRange_ = setup.xRange && IsShowable(*setup.xRange) ? *setup.xRange : AllKeysRange();
    UpdateStatistics();
    // Fitted also without auto Y: an axis the setup fixes no range for shows its data.
    FitValueAxes();
    if (!setup_.autoY) {
        for (const ChartAxisRange& fixed : setup.yRanges) {
            const auto axis = std::find_if(valueAxes_.begin(), valueAxes_.end(), [&](const ChartValueAxis& candidate) {
                return PlanOf(candidate).key == fixed.axisKey;
            });
            // Only the first axis whose key matches takes a saved range, so stacked axes sharing a
            // unit after the first keep their fitted range.
            if (axis != valueAxes_.end()) SetAxis(static_cast<std::size_t>(axis - valueAxes_.begin()), fixed.range);
        }
    }
    // Set every time, so SetSetup always tells its listeners.
    change.layout = true;
}

void ChartModel::SetSetup(const ChartSetup& setup) {
    ChartChange change;
    Rebuild(setup, change);
    Tell(change);
}

ChartSetup ChartModel::CurrentSetup() const {
    ChartSetup setup = setup_;
    // Showing all points is saved as no x range, so a restored setup shows all points of whatever
    // the source then holds.
    setup.xRange = xRange_ == AllKeysRange() ? std::nullopt : std::optional<ChartRange>(xRange_);
    setup.yRanges.clear();
    if (setup.autoY) return setup;
    // One entry per axis, so axes sharing a key give several entries with that key.
    for (const ChartValueAxis& axis : valueAxes_) setup.yRanges.push_back({PlanOf(axis).key, axis.range});
    return setup;
}

void ChartModel::SetChannels(const std::vector<std::size_t>& channels) {
    if (channels == setup_.channels) return;
    // Built from CurrentSetup, so the x and value ranges now shown carry through the rebuild.
    ChartSetup setup = CurrentSetup();
    setup.channels = channels;
    SetSetup(setup);
}

void ChartModel::SetXMode(ChartAxisMode mode) {
    if (mode == setup_.xMode) return;
    ChartSetup setup = CurrentSetup();
    // Record numbers mean nothing on a time axis and back.
    setup.xRange.reset();
    setup.xMode = mode;
    SetSetup(setup);
}

void ChartModel::SetGapLimit(std::optional<double> seconds) {
    if (seconds == setup_.gapLimitSeconds) return;
    ChartSetup setup = CurrentSetup();
    setup.gapLimitSeconds = seconds;
    SetSetup(setup);
}

void ChartModel::SetStackAll(bool on) {
    if (on == setup_.stackAll) return;
    ChartSetup setup = CurrentSetup();
    setup.stackAll = on;
    SetSetup(setup);
}

void ChartModel::SetRunningMean(int window) {
    window = std::max(0, window);
    if (window == setup_.runningMeanWindow) return;
    // Only the mean overlay changes: there is no rebuild and no new series.
    setup_.runningMeanWindow = window;
    ChartChange change;
    change.means = true;
    Tell(change);
}

void ChartModel::SetRunningMeanChannels(const std::optional<std::vector<std::size_t>>& channels) {
    if (channels == setup_.runningMeanChannels) return;
    setup_.runningMeanChannels = channels;
    ChartChange change;
    change.means = true;
    Tell(change);
}

void ChartModel::SetAutoY(bool on) {
    if (on == setup_.autoY) return;
    setup_.autoY = on;
    ChartChange change;
    change.autoY = true;
    // Turning auto Y on refits at once and reports a view change only if some axis range moved.
    // Turning it off keeps the ranges shown.
    if (on) change.view = FitValueAxes();
    Tell(change);
}

bool ChartModel::TurnOffAutoY(ChartChange& change) {
    if (!setup_.autoY) return false;
    setup_.autoY = false;
    change.autoY = true;
    return true;
}

void ChartModel::SetValueRange(const std::string& axisKey, ChartRange range) {
    // A range that is not strictly rising, or that has a NaN bound, is refused before auto Y is
    // touched.
    if (!(range.lower < range.upper)) return;
    ChartChange change;
    // Auto Y goes off even when no axis has this key.
    TurnOffAutoY(change);
    for (std::size_t axis = 0; axis < valueAxes_.size(); ++axis) {
        // Every axis with the key is set, not only the first.
        if (PlanOf(valueAxes_[axis]).key == axisKey && SetAxis(axis, range)) change.view = true;
    }
    Tell(change);
}

void ChartModel::AppendRecords(std::int32_t first, std::int32_t last) {
    if (last < first) return;
    // Read before the series changes, because AllKeysRange follows the series' keys.
    const bool showedAll = xRange_ == AllKeysRange();
    // Until two stamped records give a spacing there is no gap limit to extend with.
    const bool autoLimit = setup_.xMode == ChartAxisMode::Time && !setup_.gapLimitSeconds;
    // With an automatic gap limit that is not yet positive, Extend is skipped and the whole series
    // is asked for again.
    auto start = autoLimit && series_.gapLimitSeconds <= 0 ? std::nullopt : source_.Extend(series_, first, last);
    // Five times the median spacing of all records, not of the first ones:
    // when the new records move it, the breaks are made anew.
    if (start && autoLimit && DefaultGapLimitOfSeries(series_) != series_.gapLimitSeconds) start.reset();
    if (!start) {
        // The fresh request covers all keys when all were shown, else the current x range, and
        // every point counts as new.
        series_ = source_.Series(Request(showedAll ? std::nullopt : std::optional<ChartRange>(xRange_)));
        start = 0;
    }
    ChartChange change;
    change.firstNewPoint = start;
    // A view of all keys is recomputed from the grown series, e.g. records 0 to 10 on a record
    // axis show {-0.5, 10.5}, and after 11 and 12 are appended they show {-0.5, 12.5}. A zoomed
    // range passes unchanged.
    SetView(showedAll ? AllKeysRange() : xRange_, change);
    Tell(change);
}

void ChartModel::StartNewLoad() {
    ChartSetup setup = CurrentSetup();
    setup.xRange.reset();
    // With auto Y on and no saved value ranges, every axis is fitted to the new load's data.
    setup.autoY = true;
    setup.yRanges.clear();
    SetSetup(setup);
}

void ChartModel::SourceChanged() {
    const bool showedAll = xRange_ == AllKeysRange();
    series_ = source_.Series(Request(showedAll ? std::nullopt : std::optional<ChartRange>(xRange_)));
    ChartChange change;
    // Every point counts as new, since the whole series was replaced.
    change.firstNewPoint = 0;
    SetView(showedAll ? AllKeysRange() : xRange_, change);
    Tell(change);
}

void ChartModel::ResetView() {
    ChartChange change;
    if (!setup_.autoY) {
        setup_.autoY = true;
        change.autoY = true;
    }
    // With auto Y now on, SetView fits the value axes. If neither x nor any axis moves, only the
    // auto Y switch is told.
    SetView(AllKeysRange(), change);
    Tell(change);
}

void ChartModel::SetXRange(ChartRange range) {
    if (range == xRange_ || !IsShowable(range)) return;
    ChartChange change;
    SetView(range, change);
    Tell(change);
}

void ChartModel::ZoomX(double factor, double center) { SetXRange(Scaled(xRange_, factor, center)); }

void ChartModel::ZoomValues(const std::vector<ValueZoom>& axes, double factor) {
    ChartChange change;
    for (const ValueZoom& zoom : axes) {
        // Indices past the last axis are skipped, and each axis scales about its own center value.
        if (zoom.axis < valueAxes_.size() && SetAxis(zoom.axis, Scaled(valueAxes_[zoom.axis].range, factor, zoom.center))) {
            change.view = true;
        }
    }
    // Auto Y goes off even when no axis changed, so a later x move does not refit the zoomed axes.
    TurnOffAutoY(change);
    Tell(change);
}

void ChartModel::ZoomToBox(ChartRange keys, const std::vector<AxisRange>& values) {
    ChartChange change;
    // Auto Y goes off first, so the SetView below does not refit the value axes and overwrite the
    // ranges set here.
    TurnOffAutoY(change);
    for (const AxisRange& value : values) {
        if (value.axis < valueAxes_.size() && SetAxis(value.axis, value.range)) change.view = true;
    }
    if (keys != xRange_ && IsShowable(keys)) SetView(keys, change);
    Tell(change);
}

void ChartModel::SetAxisRange(std::size_t axis, ChartRange range) {
    if (axis >= valueAxes_.size()) return;
    ChartChange change;
    // Nothing is told when the range is refused or already shown.
    change.view = SetAxis(axis, range);
    Tell(change);
}

void ChartModel::SetPixelColumns(int columns) {
    if (columns == pixelColumns_) return;
    pixelColumns_ = columns;
    // Only a source whose series follows the range is asked again; otherwise the width is just
    // kept for the next request.
    if (source_.SeriesFollowsRange()) SourceChanged();
}

bool ChartModel::SetView(ChartRange xRange, ChartChange& change) {
    const bool moved = xRange != xRange_;
    xRange_ = xRange;
    // A source that follows the range is asked again only when x moved, and all of its points are
    // then new.
    if (moved && source_.SeriesFollowsRange()) {
        series_ = source_.Series(Request(xRange_));
        change.firstNewPoint = 0;
    }
    // Statistics are recomputed even when x stays, because AppendRecords and SourceChanged replace
    // the series before calling this.
    UpdateStatistics();
    const bool fitted = setup_.autoY && FitValueAxes();
    if (moved || fitted) change.view = true;
    return moved || fitted;
}

bool ChartModel::SetAxis(std::size_t axis, ChartRange range) {
    // The caller checks the index. Here only unshowable or unchanged ranges are refused, and the
    // result tells whether the axis moved.
    if (!IsShowable(range) || valueAxes_[axis].range == range) return false;
    valueAxes_[axis].range = range;
    return true;
}

void ChartModel::UpdateStatistics() {
    visible_.clear();
    // One entry per series row, in the order of series_.channels, which RowOf indexes.
    for (const std::vector<double>& values : series_.values) {
        visible_.push_back(ComputePointStatistics(series_.keys, values, xRange_.lower, xRange_.upper));
    }
}

bool ChartModel::FitValueAxes() {
    bool changed = false;
    for (std::size_t axis = 0; axis < valueAxes_.size(); ++axis) {
        const ChartAxisPlan& plan = PlanOf(valueAxes_[axis]);
        if (!plan.channels.empty()) {
            if (const auto names = ChannelStateNames(plan.channels.front()); !names.empty()) {
                // A state axis shows every state of its first channel with half a unit of room,
                // whatever values are visible, e.g. three names give {-0.5, 2.5}.
                changed = SetAxis(axis, {-0.5, static_cast<double>(names.size()) - 0.5}) || changed;
                continue;
            }
        }
        double lower = std::numeric_limits<double>::infinity();
        double upper = -lower;
        for (std::size_t channel : plan.channels) {
            const auto statistics = VisibleStatistics(channel);
            // A channel with no visible point is left out of the fit.
            if (!statistics) continue;
            lower = std::min(lower, statistics->minimum);
            upper = std::max(upper, statistics->maximum);
        }
        // No channel had a visible point, so the axis keeps its range.
        if (lower > upper) continue;
        // A span gets 5% room on each side, e.g. 10 to 20 gives {9.5, 20.5}. A flat value gets 5%
        // of its size but at least 1, e.g. 40 gives {38, 42} and 3 gives {2, 4}.
        const double margin =
            upper > lower ? (upper - lower) * kValueMargin : std::max(1.0, std::fabs(upper) * kValueMargin);
        // SetAxis stands first in the ||, so it still runs once changed is true.
        changed = SetAxis(axis, {lower - margin, upper + margin}) || changed;
    }
    return changed;
}

const ChartAxisPlan& ChartModel::PlanOf(const ChartValueAxis& axis) const {
    const ChartPanelPlan& panel = panels_[axis.panel];
    // Rebuild makes a right axis only for a panel that has a right plan, so right is read only
    // where it holds one.
    return axis.right ? *panel.right : panel.left;
}

std::optional<ChartRange> ChartModel::ValueRange(const std::string& axisKey) const {
    for (const ChartValueAxis& axis : valueAxes_) {
        // Axes sharing a key can hold different ranges after a zoom by index; this returns the
        // first.
        if (PlanOf(axis).key == axisKey) return axis.range;
    }
    return std::nullopt;
}

ChartRange ChartModel::AllKeysRange() const {
    // An empty series shows {0, 1}.
    if (series_.keys.empty()) return {0, 1};
    // Keys are read as ascending: the front is the first point and the back the last.
    const double first = series_.keys.front();
    const double last = series_.keys.back();
    // Half a record on each side, e.g. records 3 to 7 give {2.5, 7.5}.
    if (setup_.xMode == ChartAxisMode::Record) return {first - 0.5, last + 0.5};
    // Room on both sides, so the first and last points are not drawn on the frame.
    const double pad = std::max(1.0, (last - first) * 0.01);
    // E.g. keys 0 to 1000 give a pad of 10 and {-10, 1010}; a single key 5 gets the least pad, 1,
    // and {4, 6}.
    return {first - pad, last + pad};
}

std::optional<std::size_t> ChartModel::RowOf(std::size_t channel) const {
    const auto found = std::find(series_.channels.begin(), series_.channels.end(), channel);
    if (found == series_.channels.end()) return std::nullopt;
    return static_cast<std::size_t>(found - series_.channels.begin());
}

std::optional<PointStatistics> ChartModel::VisibleStatistics(std::size_t channel) const {
    const auto row = RowOf(channel);
    // A row past the statistics and a channel with no visible point both give nothing.
    return row && *row < visible_.size() ? visible_[*row] : std::nullopt;
}

bool ChartModel::DrawsMeanOf(std::size_t channel) const {
    // A window of 0 or 1 draws no mean, nor does an uncharted channel. No chosen list means every
    // other charted channel.
    const auto& chosen = setup_.runningMeanChannels;
    // A mean of named states names no state.
    return setup_.runningMeanWindow > 1 && RowOf(channel) && !IsStateChannel(channel) &&
           (!chosen || std::find(chosen->begin(), chosen->end(), channel) != chosen->end());
}

std::vector<double> ChartModel::MeanOf(std::size_t channel) const {
    const auto row = RowOf(channel);
    // Empty for a channel that is not charted or not drawn with a mean.
    if (!row || !DrawsMeanOf(channel)) return {};
    return RunningMean(series_.values[*row], setup_.runningMeanWindow);
}

ChartPoints ChartModel::LonePointsOf(std::size_t channel) const {
    ChartPoints lone;
    const auto row = RowOf(channel);
    if (!row) return lone;
    const auto& keys = series_.keys;
    const auto& values = series_.values[*row];
    // A record number of 0 marks a break point, not a record.
    const auto isBreak = [&](std::size_t index) { return series_.records[index] == 0; };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (isBreak(i) || !std::isfinite(values[i])) continue;
        // A point is lone when neither neighbour can carry a line: the chart's edge, a break or a
        // non-finite value. E.g. values 1, NaN, 2, 3 make only the first point lone.
        const bool alone = (i == 0 || isBreak(i - 1) || !std::isfinite(values[i - 1])) &&
                           (i + 1 == keys.size() || isBreak(i + 1) || !std::isfinite(values[i + 1]));
        if (!alone) continue;
        lone.keys.push_back(keys[i]);
        lone.values.push_back(values[i]);
    }
    return lone;
}

std::optional<ChartNearestRecord> ChartModel::NearestRecord(double key) const {
    const auto& keys = series_.keys;
    if (keys.empty()) return std::nullopt;
    // Index of the first key not below the one asked about; the keys must be ascending.
    const auto after = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    // The nearest point that is a record: break points lie between passes.
    ChartNearestRecord best{0, std::numeric_limits<double>::infinity()};
    const auto consider = [&](std::size_t index) {
        if (index >= keys.size() || series_.records[index] == 0) return;
        const double distance = std::fabs(keys[index] - key);
        if (distance < best.distance) best = {series_.records[index], distance};
    };
    // Up to three indices from after on and three before it are tried, nearest first, and on equal
    // distance the one tried first wins. E.g. keys 1, 2, 3, 4 and key 2.6 try indices 2, 1, 3, 0
    // and pick index 2.
    for (std::size_t step = 0; step < 3; ++step) {
        consider(after + step);
        if (after >= step + 1) consider(after - step - 1);
    }
    // When every point tried is a break, the result is record 0 at an infinite distance.
    return best;
}

double ChartModel::KeyOfRecord(std::int32_t record) const {
    const TelemetryRecord* entry = source_.Record(record);
    if (entry == nullptr) return kNoValue;
    // On a record axis the key is the record number itself.
    if (setup_.xMode == ChartAxisMode::Record) return record;
    // On a time axis, a record with no time key gives NaN.
    return TimeKeyOfRecord(*entry).value_or(kNoValue);
}

}  // namespace pelorin
