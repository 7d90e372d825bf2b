#pragma once

#include <QString>

#include "telemetry/ChannelLimits.h"

class QLineEdit;

namespace pelorin::ui {

// Marks a value box with its value's limit state: a yellow or red tint
// with black text, readable in any theme, and a frame that tells the states
// apart without colour too (yellow dashed, red solid), which a
// snapshot keeps; the bound crossed is the last line of the box's tooltip.
// A box whose state has not changed is left alone, so stepping through
// records stays cheap.
class LimitTint {
public:
    static void Apply(QLineEdit* box, LimitColour colour, const QString& boundLine);
    // The colour a box is marked with now.
    static LimitColour Of(const QLineEdit* box);
};

}  // namespace pelorin::ui
