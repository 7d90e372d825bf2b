/*
 * Keeps a box's limit colour and bound line in two dynamic properties, so Apply compares against
 * what it set last and touches the style sheet or tooltip only when they differ.
 */
#include "ui/LimitTint.h"

#include <QLineEdit>
#include <QVariant>

namespace pelorin::ui {
namespace {

const char* const kColourProperty = "limitColour";
const char* const kBoundProperty = "limitBoundLine";

// Green gives an empty style sheet, which removes an earlier tint.
QString StyleOf(LimitColour colour) {
    switch (colour) {
        case LimitColour::Yellow:
            return QStringLiteral(
                "QLineEdit { border: 2px dashed rgb(150, 110, 0); background-color: rgb(255, 226, 110); "
                "color: black; }");
        case LimitColour::Red:
            return QStringLiteral(
                "QLineEdit { border: 2px solid rgb(180, 0, 0); background-color: rgb(255, 176, 176); "
                "color: black; }");
        case LimitColour::Green:
            break;
    }
    return {};
}

}  // namespace

void LimitTint::Apply(QLineEdit* box, LimitColour colour, const QString& boundLine) {
    const QString oldBound = box->property(kBoundProperty).toString();
    if (Of(box) != colour) {
        box->setStyleSheet(StyleOf(colour));
        box->setProperty(kColourProperty, static_cast<int>(colour));
    }
    if (oldBound == boundLine) return;
    // The tooltip may hold other lines of its own: only the bound's is ours.
    QString tip = box->toolTip();
    // The old line is removed only while the tooltip still ends with it: a tooltip of "Volts" and
    // then "above 5", given the bound "below 1", becomes "Volts" and then "below 1"; an empty
    // bound just drops the old line.
    if (!oldBound.isEmpty() && tip.endsWith(oldBound)) {
        tip.chop(oldBound.size());
        if (tip.endsWith(QLatin1Char('\n'))) tip.chop(1);
    }
    if (!boundLine.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + boundLine;
    box->setToolTip(tip);
    box->setProperty(kBoundProperty, boundLine);
}

LimitColour LimitTint::Of(const QLineEdit* box) {
    return static_cast<LimitColour>(box->property(kColourProperty).toInt());
}

}  // namespace pelorin::ui
