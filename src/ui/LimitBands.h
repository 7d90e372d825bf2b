#pragma once

#include <array>

#include "telemetry/ChannelLimits.h"

class QColor;
class QCPAxis;
class QCPAxisRect;
class QCPItemRect;
class QCustomPlot;

namespace pelorin::ui {

// Faint bands behind a chart's values where its channel's limits put a
// value out: red beyond the red bounds, yellow from the yellow bound to the
// red one (or on). A channel without bounds, or a state channel, has none.
class LimitBands {
public:
    // Strong: for a small chart whose bars stand over the bands.
    enum class Shade { Faint, Strong };

    explicit LimitBands(QCustomPlot& plot, Shade shade = Shade::Faint);
    // Bands of one value axis of a panel of several.
    LimitBands(QCustomPlot& plot, QCPAxisRect* rect, QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Shows the bands of these limits; the caller replots.
    void Show(const ChannelLimit& limit);
    // How many bands are shown.
    int Shown() const;

private:
    static QCPItemRect* AddBand(QCustomPlot& plot, const QColor& colour, Shade shade);
    void BindTo(QCPAxisRect* rect, QCPAxis* keyAxis, QCPAxis* valueAxis);
    static void Place(QCPItemRect* band, double lower, double upper);

    // Red low, yellow low, yellow high, red high.
    std::array<QCPItemRect*, 4> bands_{};
};

}  // namespace pelorin::ui
