#include "ui/FittingTextBox.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>

namespace pelorin::ui {
namespace {

// Smaller than this, the digits of the window's font blur into each other.
constexpr double kSmallestPoints = 5.5;
constexpr double kPointStep = 0.25;
// QLineEdit keeps this many pixels free on each side of its text, and one
// more for the cursor.
constexpr int kLineEditInnerMargin = 2;
constexpr int kCursorPixels = 1;

}  // namespace

FittingTextBox::FittingTextBox(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &FittingTextBox::FitText);
}

int FittingTextBox::TextRoom() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * kLineEditInnerMargin - kCursorPixels;
}

void FittingTextBox::FitText() {
    // The inherited font while the text fits it; an own font only for a long text.
    const QFont inherited = parentWidget() != nullptr ? parentWidget()->font() : QFont();
    QFont fitted = inherited;
    const int room = TextRoom();
    for (double points = inherited.pointSizeF();
         points > kSmallestPoints && QFontMetricsF(fitted).horizontalAdvance(text()) > room;) {
        points = std::max(kSmallestPoints, points - kPointStep);
        fitted.setPointSizeF(points);
    }
    if (fitted != font()) setFont(fitted);
    // setText leaves the cursor at the end, which scrolls a long text to its end.
    if (!hasFocus()) setCursorPosition(0);
}

}  // namespace pelorin::ui
