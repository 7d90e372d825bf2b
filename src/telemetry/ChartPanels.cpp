/*
 * Groups the charted channels into panels. The chosen channels are cut down to existing ones
 * without repeats, and each gets an axis key: its state kind for a state channel, else its unit.
 * Channels either share one axis per key or, when stacking all, get one axis each. Exactly two
 * shared axes fill one panel as left and right; otherwise each axis has a panel of its own.
 */
#include "telemetry/ChartPanels.h"

#include <algorithm>

#include "telemetry/ChannelTable.h"
#include "telemetry/StateNames.h"

namespace pelorin {
namespace {

// Two units fit one panel, a left axis and a right one.
constexpr std::size_t kAxesPerPanel = 2;

std::string_view StateKindKey(DisplayKind kind) {
    switch (kind) {
        case DisplayKind::AdcsStatus:
            return "state:AdcsStatus";
        case DisplayKind::OperatingMode:
            return "state:OperatingMode";
        case DisplayKind::MagnetorquerPolarity:
            return "state:MagnetorquerPolarity";
        case DisplayKind::TwoDecimals:
        case DisplayKind::Integer:
            break;
    }
    // Numeric kinds get no state key, so AxisKey falls back to the unit.
    return {};
}

std::string AxisKey(std::size_t channel) {
    const ChannelInfo& info = ChannelTable::At(channel);
    const std::string_view stateKey = StateKindKey(info.kind);
    // An empty unit gives an empty key, so all unit-less numeric channels share one axis, which is
    // labelled with their names.
    return std::string(stateKey.empty() ? info.unit : stateKey);
}

// A unit names its axis; channels without one are named themselves.
std::string AxisLabel(const ChartAxisPlan& axis) {
    if (!axis.key.empty() && !axis.key.starts_with("state:")) return axis.key;
    std::string label;
    for (const std::size_t channel : axis.channels) {
        if (!label.empty()) label += ", ";
        label += ChannelTable::At(channel).name;
    }
    return label;
}

// The chosen channels that exist, each once, in the order chosen.
std::vector<std::size_t> ChartedChannels(std::span<const std::size_t> channels) {
    std::vector<std::size_t> charted;
    for (const std::size_t channel : channels) {
        // Out-of-range indices and repeats are dropped, e.g. 3, 70, 3, 1 gives 3, 1.
        if (channel < kChannelCount && std::find(charted.begin(), charted.end(), channel) == charted.end()) {
            charted.push_back(channel);
        }
    }
    return charted;
}

std::vector<ChartAxisPlan> AxesByKey(const std::vector<std::size_t>& channels) {
    std::vector<ChartAxisPlan> axes;
    for (const std::size_t channel : channels) {
        const std::string key = AxisKey(channel);
        auto axis = std::find_if(axes.begin(), axes.end(), [&](const ChartAxisPlan& a) { return a.key == key; });
        // Axes come in the order their first channel was chosen.
        if (axis == axes.end()) axis = axes.insert(axes.end(), ChartAxisPlan{key, {}, {}});
        axis->channels.push_back(channel);
    }
    return axes;
}

std::vector<ChartAxisPlan> AxisPerChannel(const std::vector<std::size_t>& channels) {
    std::vector<ChartAxisPlan> axes;
    axes.reserve(channels.size());
    for (const std::size_t channel : channels) axes.push_back({AxisKey(channel), {}, {channel}});
    return axes;
}

}  // namespace

std::vector<ChartPanelPlan> PlanChartPanels(std::span<const std::size_t> channels, bool stackAll) {
    const std::vector<std::size_t> charted = ChartedChannels(channels);
    std::vector<ChartAxisPlan> axes = stackAll ? AxisPerChannel(charted) : AxesByKey(charted);
    for (ChartAxisPlan& axis : axes) axis.label = AxisLabel(axis);
    std::vector<ChartPanelPlan> panels;
    // Two keys share one panel, while one key or three or more give one panel per axis.
    if (!stackAll && axes.size() == kAxesPerPanel) {
        panels.push_back({std::move(axes[0]), std::move(axes[1])});
        return panels;
    }
    for (ChartAxisPlan& axis : axes) panels.push_back({std::move(axis), std::nullopt});
    return panels;
}

std::span<const std::string_view> ChannelStateNames(std::size_t channel) {
    // A channel past the table has no states.
    if (channel >= kChannelCount) return {};
    return StateNamesOfKind(ChannelTable::At(channel).kind);
}

}  // namespace pelorin
