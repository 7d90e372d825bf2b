#pragma once

#include <QString>

#include <string>

#include "telemetry/Utf8Text.h"

namespace pelorin::ui {

// The core's words for the window: a control character a file name or a
// server brought in is shown escaped, never acted on.
inline QString UserText(const std::string& text) { return QString::fromStdString(EscapeControlCharacters(text)); }

}  // namespace pelorin::ui
