#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace pelorin::ui {

// Where a window goes on a screen's available area: small laptop screens and
// panels leave less room than the window's fixed layout needs.
class ScreenFit {
public:
    // The client size of a window showing `content` (plus `chromeHeight` of
    // menu bar) whole where it fits in `available` with the window manager's
    // `frame`; else as much as fits, with room for a scroll bar of
    // `scrollBarExtent` along each side that then scrolls.
    static QSize ClientSize(QSize content, int chromeHeight, const QRect& available, const QMargins& frame,
                            int scrollBarExtent);
    // The top left of a frame of `frameSize`, moved no further than needed to
    // stand inside `available`: never above its top or beyond its left edge.
    static QPoint KeptOnScreen(const QRect& frameGeometry, const QRect& available);
    // A window of at most `wanted`, at least `minimum`, placed beside `beside`
    // (right of it, else left of it) where the screen has that room; nothing
    // fitting there gives an empty rectangle.
    static QRect Beside(const QRect& beside, const QRect& available, QSize wanted, QSize minimum);
};

}  // namespace pelorin::ui
