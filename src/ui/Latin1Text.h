#pragma once

#include <QString>
#include <string_view>

namespace pelorin::ui {

// The core's texts hold one character per byte, as the captures do.
inline QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace pelorin::ui
