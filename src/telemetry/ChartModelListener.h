#pragma once

#include <cstddef>
#include <optional>

namespace pelorin {

// What one request to a chart model changed; a listener is told only when
// something did, once per request.
struct ChartChange {
    // The channels, the x axis, the gap limit or the panels: everything is drawn anew.
    bool layout = false;
    // The panels stay; the points from this index on are new (0: all of them).
    std::optional<std::size_t> firstNewPoint;
    // The running mean's window or channels.
    bool means = false;
    // Auto Y went on or off.
    bool autoY = false;
    // The visible x range or a value range, and with them the visible statistics.
    bool view = false;

    bool Any() const { return layout || firstNewPoint || means || autoY || view; }
};

// Told by a ChartModel what changed, after the model holds the new state.
class ChartModelListener {
public:
    virtual ~ChartModelListener() = default;
    virtual void ChartChanged(const ChartChange& change) = 0;
};

}  // namespace pelorin
