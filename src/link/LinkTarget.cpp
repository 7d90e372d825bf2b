/*
 * Turns the user's text into a TCP or serial target and back into a line for the user: a leading
 * "/" means a serial device, anything else must be HOST:PORT.
 */
#include "link/LinkTarget.h"

namespace pelorin::link {

QString LinkTarget::Describe() const {
    if (kind == Kind::Tcp) return host + QLatin1Char(':') + QString::number(port);
    return device + QStringLiteral(" at ") + QString::number(baud) + QStringLiteral(" baud");
}

std::optional<LinkTarget> ParseLinkTarget(const QString& text) {
    LinkTarget target;
    if (text.startsWith(QLatin1Char('/'))) {
        target.kind = LinkTarget::Kind::Serial;
        // The last "@" splits off the baud rate: "/dev/ttyUSB0@115200" gives 115200; without one
        // it stays 9600.
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
        target.device = at < 0 ? text : text.left(at);
        if (at >= 0) {
            bool ok = false;
            target.baud = text.mid(at + 1).toInt(&ok);
            if (!ok || target.baud <= 0) return std::nullopt;
        }
        // A bare "/" is no device.
        return target.device.size() > 1 ? std::optional(target) : std::nullopt;
    }
    // The last colon is the port's, so "[::1]:8001" splits before 8001; a colon at the start
    // leaves no host.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) return std::nullopt;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) return std::nullopt;
    target.host = text.left(colon);
    // "[::1]:8001": the brackets only mark the address.
    if (target.host.startsWith(QLatin1Char('[')) && target.host.endsWith(QLatin1Char(']'))) {
        target.host = target.host.mid(1, target.host.size() - 2);
    }
    target.port = static_cast<quint16>(port);
    return target;
}

}  // namespace pelorin::link
