/*
 * Sends a single notification over the session D-Bus to the freedesktop notification service, and
 * does nothing when the bus is down or no such service is registered.
 */
#include "ui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace pelorin::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

void NotifyDesktop(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Checked first, so a desktop without the service costs no failed call.
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(kService)) return;
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                         kService, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's).
    notify << QStringLiteral("Pelorin Telemetry") << 0u << QStringLiteral("pelorin-telemetry") << title << text
           << QStringList() << QVariantMap() << -1;
    // The reply, including any error, is never read.
    bus.asyncCall(notify);
}

}  // namespace pelorin::ui
