#pragma once

#include <array>

#include "telemetry/ChannelLimits.h"

class QColor;
class QCPItemRect;
class QCustomPlot;

namespace pelorin::ui {

// Faint bands behind a chart's values where its channel's limits put a
// value out: red beyond the red bounds, yellow from the yellow bound to the
// red one (or on). A channel without bounds, or a state channel, has none.
class LimitBands {
public:
    explicit LimitBands(QCustomPlot& plot);

    // Shows the bands of these limits; the caller replots.
    void Show(const ChannelLimit& limit);
    // How many bands are shown.
    int Shown() const;

private:
    QCPItemRect* AddBand(QCustomPlot& plot, const QColor& colour);
    static void Place(QCPItemRect* band, double lower, double upper);

    // Red low, yellow low, yellow high, red high.
    std::array<QCPItemRect*, 4> bands_{};
};

}  // namespace pelorin::ui
