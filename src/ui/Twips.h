#pragma once

#include <QRect>

namespace pelorin::ui {

// The window's layout is given in twips, at 15 twips per pixel; Qt's
// high-DPI scaling takes it from there.
constexpr int kTwipsPerPixel = 15;

// Beyond the window's width: where elements the user never sees stand.
constexpr int kBeyondWindowTwips = 12000;

constexpr int Px(int twips) { return twips / kTwipsPerPixel; }

inline QRect TwipsRect(int x, int y, int width, int height) { return QRect(Px(x), Px(y), Px(width), Px(height)); }

}  // namespace pelorin::ui
