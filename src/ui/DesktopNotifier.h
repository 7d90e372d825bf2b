#pragma once

#include <QString>

namespace pelorin::ui {

// Shows a notification on the desktop through the freedesktop notification
// service of the session bus, when one is there; nothing otherwise. Never
// waits for the service.
void NotifyDesktop(const QString& title, const QString& text);

}  // namespace pelorin::ui
