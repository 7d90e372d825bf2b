/*
 * Puts four rectangles on a QCustomPlot, all made hidden at construction, and shows those that a
 * channel's limits call for. Each spans the axis rect's full width by ratio (x from 0 to 1), while
 * its top and bottom are value coordinates, so it follows the value axis as it zooms. The two-axis
 * constructor rebinds all four to one axis pair of a shared panel.
 */
#include "ui/LimitBands.h"

#include <qcustomplot.h>

namespace pelorin::ui {
namespace {

// Far enough beyond a bound to fill the chart's whole height beyond it.
constexpr double kBeyond = 1e6;

// Low alphas keep the bands faint behind the data; Strong multiplies the alpha by three, so red
// becomes 108 and yellow 144.
const QColor kRedBand(220, 0, 0, 36);
const QColor kYellowBand(230, 180, 0, 48);
// Seen through a small chart's bars.
constexpr int kStrongAlphaFactor = 3;

}  // namespace

LimitBands::LimitBands(QCustomPlot& plot, Shade shade)
    : bands_{AddBand(plot, kRedBand, shade), AddBand(plot, kYellowBand, shade), AddBand(plot, kYellowBand, shade),
             AddBand(plot, kRedBand, shade)} {}

LimitBands::LimitBands(QCustomPlot& plot, QCPAxisRect* rect, QCPAxis* keyAxis, QCPAxis* valueAxis)
    : LimitBands(plot) {
    BindTo(rect, keyAxis, valueAxis);
}

void LimitBands::BindTo(QCPAxisRect* rect, QCPAxis* keyAxis, QCPAxis* valueAxis) {
    for (QCPItemRect* band : bands_) {
        // Both corners must take the same axes and rect, or one band would stretch between two
        // coordinate systems.
        for (QCPItemPosition* corner : {band->topLeft, band->bottomRight}) {
            corner->setAxes(keyAxis, valueAxis);
            corner->setAxisRect(rect);
        }
        band->setClipAxisRect(rect);
    }
}

QCPItemRect* LimitBands::AddBand(QCustomPlot& plot, const QColor& colour, Shade shade) {
    auto* band = new QCPItemRect(&plot);
    QColor shaded = colour;
    if (shade == Shade::Strong) shaded.setAlpha(colour.alpha() * kStrongAlphaFactor);
    // Behind the values, across the chart's whole width whatever its x range.
    band->setLayer(QStringLiteral("grid"));
    band->setPen(Qt::NoPen);
    band->setBrush(shaded);
    band->setSelectable(false);
    band->topLeft->setTypeX(QCPItemPosition::ptAxisRectRatio);
    band->bottomRight->setTypeX(QCPItemPosition::ptAxisRectRatio);
    band->setClipToAxisRect(true);
    band->setVisible(false);
    return band;
}

void LimitBands::Place(QCPItemRect* band, double lower, double upper) {
    band->topLeft->setCoords(0, upper);
    band->bottomRight->setCoords(1, lower);
    band->setVisible(true);
}

void LimitBands::Show(const ChannelLimit& limit) {
    for (QCPItemRect* band : bands_) band->setVisible(false);
    // A channel with state colours gets no numeric bands, so all four stay hidden.
    if (!limit.stateColours.empty()) return;
    const auto& [redLowBand, yellowLowBand, yellowHighBand, redHighBand] = bands_;
    if (limit.redLow) Place(redLowBand, limit.redLow->value - kBeyond, limit.redLow->value);
    if (limit.yellowLow) {
        // The yellow low band stops where the red one begins: with red low 10 and yellow low 20 it
        // spans 10 to 20, and without a red low it reaches down to 20 − 1e6.
        Place(yellowLowBand, limit.redLow ? limit.redLow->value : limit.yellowLow->value - kBeyond, limit.yellowLow->value);
    }
    if (limit.yellowHigh) {
        Place(yellowHighBand, limit.yellowHigh->value, limit.redHigh ? limit.redHigh->value : limit.yellowHigh->value + kBeyond);
    }
    if (limit.redHigh) Place(redHighBand, limit.redHigh->value, limit.redHigh->value + kBeyond);
}

int LimitBands::Shown() const {
    int shown = 0;
    for (const QCPItemRect* band : bands_) shown += band->visible() ? 1 : 0;
    return shown;
}

}  // namespace pelorin::ui
