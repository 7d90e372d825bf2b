#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// The channels one value axis shows: all of the same unit, or all of the
// same named-state kind (their axis is labelled with the state names).
struct ChartAxisPlan {
    // The unit, "" for a unitless channel; for a state axis the kind's key
    // ("state:AdcsStatus").
    std::string key;
    // The text of the axis label: the unit, or the channel names for a
    // state axis or a unitless one.
    std::string label;
    std::vector<std::size_t> channels;
};

// One panel of a chart: a left axis and, for a second unit, a right one.
struct ChartPanelPlan {
    ChartAxisPlan left;
    std::optional<ChartAxisPlan> right;
};

// How the charted channels are laid out. Channels of the same unit share an
// axis, in the order they were chosen; one or two units make one panel
// (the second unit on the right axis); more units make one panel per unit,
// stacked over a shared x axis. `stackAll` gives every channel a panel of
// its own. No channel gives no panel; channels beyond 62 are left out.
std::vector<ChartPanelPlan> PlanChartPanels(std::span<const std::size_t> channels, bool stackAll);

// The names of a named-state channel's values 0, 1, …; empty for other channels.
std::span<const std::string_view> ChannelStateNames(std::size_t channel);

}  // namespace pelorin
