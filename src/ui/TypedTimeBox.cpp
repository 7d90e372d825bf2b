/*
 * Reads the window's date boxes through ParseTypedTime and marks entries that are no time. The
 * marked state lives in a dynamic property on the box itself, so Read, Mark and IsMarked share it
 * without any field.
 */
#include "ui/TypedTimeBox.h"

#include <QLineEdit>

#include "ui/WidgetStyling.h"

namespace pelorin::ui {
namespace {

const QColor kNotATimeColor(255, 205, 205);
const char* const kMarkedProperty = "notATime";

void Mark(QLineEdit& box, bool marked) {
    // When nothing changes, the palette and tooltip are left alone, so rereading a box costs
    // nothing.
    if (box.property(kMarkedProperty).toBool() == marked) return;
    box.setProperty(kMarkedProperty, marked);
    if (marked) {
        SetPaletteColor(&box, QPalette::Base, kNotATimeColor);
    } else {
        // A default QPalette removes the pink background.
        box.setPalette(QPalette());
    }
    box.setToolTip(marked ? TypedTimeBox::NotATimeText(box.accessibleName(), box.text()) : QString());
}

}  // namespace

std::optional<std::int64_t> TypedTimeBox::Read(QLineEdit& box, RangeEnd end, bool& valid) {
    const std::string text = box.text().trimmed().toStdString();
    const std::optional<std::int64_t> time = text.empty() ? std::nullopt : ParseTypedTime(text, end);
    // A box holding only spaces trims to empty and counts as valid, holding no time.
    valid = text.empty() || time.has_value();
    Mark(box, !valid);
    return time;
}

bool TypedTimeBox::IsMarked(const QLineEdit& box) { return box.property(kMarkedProperty).toBool(); }

QString TypedTimeBox::NotATimeText(const QString& what, const QString& text) {
    return QStringLiteral("%1: \u201c%2\u201d is no date; type YYYY-MM-DD or YYYY-MM-DD HH:MM:SS (UTC)")
        .arg(what, text.trimmed());
}

}  // namespace pelorin::ui
