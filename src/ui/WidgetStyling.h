#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace pelorin::ui {

// The window's grey background; the snapshot's PNG makes it transparent.
inline constexpr QRgb kWindowGrey = qRgb(240, 240, 240);

inline QFont SizedFont(QFont font, double points, bool bold = false) {
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

inline void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

}  // namespace pelorin::ui
