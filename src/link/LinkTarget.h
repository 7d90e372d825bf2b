#pragma once

#include <QString>
#include <optional>

namespace pelorin::link {

// Where a TNC serves KISS: a TCP server (host and port) or a serial device
// (a path and its baud rate).
struct LinkTarget {
    enum class Kind { Tcp, Serial };
    static constexpr int kDefaultBaud = 9600;

    Kind kind = Kind::Tcp;
    QString host;
    quint16 port = 0;
    QString device;
    int baud = kDefaultBaud;

    // "127.0.0.1:8001" or "/dev/ttyUSB0 at 9600 baud".
    QString Describe() const;
};

// Reads "HOST:PORT" or "DEVICE[@BAUD]" (a device path starts with "/");
// nothing when the text is neither.
std::optional<LinkTarget> ParseLinkTarget(const QString& text);

}  // namespace pelorin::link
