#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "telemetry/UtcTime.h"

class QLineEdit;

namespace pelorin::ui {

// How every date box of the window reads what the user typed (a UTC date
// or time, read by ParseTypedTime) and shows that an entry is no time: the
// box turns pink and its tooltip says what to type.
class TypedTimeBox {
public:
    // What the box holds for that end of a range: `valid` false (and the box
    // marked) for a text that is no time; an empty box is valid and holds nothing.
    static std::optional<std::int64_t> Read(QLineEdit& box, RangeEnd end, bool& valid);
    static bool IsMarked(const QLineEdit& box);
    // The words for a box named `what` that holds `text`, no time.
    static QString NotATimeText(const QString& what, const QString& text);
};

}  // namespace pelorin::ui
