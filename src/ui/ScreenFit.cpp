/*
 * Fits windows to a screen's available area with three independent static calculations on Qt
 * rectangles that share no state. ClientSize sizes a client area so the content shows whole, or
 * scrolls with room left for its scroll bars. KeptOnScreen moves a frame back inside the area.
 * Beside places a second window next to a first one.
 */
#include "ui/ScreenFit.h"

#include <algorithm>

namespace pelorin::ui {

QSize ScreenFit::ClientSize(QSize content, int chromeHeight, const QRect& available, const QMargins& frame,
                            int scrollBarExtent) {
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom() - chromeHeight;
    // Example: content 800x600 in a room of 1000x580 with 16-pixel bars scrolls down (600 > 580)
    // but not across (816 <= 1000), giving 816 wide and 580 high.
    bool scrollsDown = content.height() > roomHeight;
    // A scroll bar along one side takes room from the other.
    const bool scrollsAcross = content.width() + (scrollsDown ? scrollBarExtent : 0) > roomWidth;
    // Example: content 1000x570 in a room of 990x580 scrolls across (1000 > 990), and the bottom
    // bar then pushes the height to 586 > 580, so it scrolls down too.
    if (scrollsAcross && !scrollsDown) scrollsDown = content.height() + scrollBarExtent > roomHeight;
    const int width = content.width() + (scrollsDown ? scrollBarExtent : 0);
    const int height = content.height() + (scrollsAcross ? scrollBarExtent : 0);
    // When the frame and chrome take all the room, the room goes negative; the max keeps each side
    // at least 1 pixel.
    return {std::max(1, std::min(width, roomWidth)), chromeHeight + std::max(1, std::min(height, roomHeight))};
}

QPoint ScreenFit::KeptOnScreen(const QRect& frameGeometry, const QRect& available) {
    QPoint topLeft = frameGeometry.topLeft();
    // QRect::right() is left + width - 1, so right() + 1 - width is the x at which the frame ends
    // exactly on the area's edge.
    topLeft.setX(std::min(topLeft.x(), available.right() + 1 - frameGeometry.width()));
    topLeft.setY(std::min(topLeft.y(), available.bottom() + 1 - frameGeometry.height()));
    // The title bar and the menu matter most: the top left edge wins.
    topLeft.setX(std::max(topLeft.x(), available.left()));
    topLeft.setY(std::max(topLeft.y(), available.top()));
    return topLeft;
}

QRect ScreenFit::Beside(const QRect& beside, const QRect& available, QSize wanted, QSize minimum) {
    const int height = std::min(wanted.height(), available.height());
    if (height < minimum.height()) return {};
    // Since height is at most available.height(), the clamp's upper bound never falls below
    // available.top().
    const int top = std::clamp(beside.top(), available.top(), available.bottom() + 1 - height);
    const int roomRight = available.right() - beside.right();
    const int roomLeft = beside.left() - available.left();
    if (roomRight >= minimum.width()) {
        // Starts one pixel past beside.right(), so the two windows touch without overlapping.
        return {QPoint(beside.right() + 1, top), QSize(std::min(wanted.width(), roomRight), height)};
    }
    if (roomLeft >= minimum.width()) {
        const int width = std::min(wanted.width(), roomLeft);
        // With x at beside.left() - width, the window's last column is beside.left() - 1.
        return {QPoint(beside.left() - width, top), QSize(width, height)};
    }
    return {};
}

}  // namespace pelorin::ui
