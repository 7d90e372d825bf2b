/*
 * Keeps the window's remembered values in an INI-format QSettings file, or, when no file was
 * named, in a map that lasts only for this run. Value and SetValue choose between the two stores,
 * and every other method goes through them. LastConnection and RememberConnection map a
 * TncConnection onto the tnc/ keys, so both must use the same key names and the same kind strings.
 */
#include "ui/WindowMemory.h"

#include <QSettings>

namespace pelorin::ui {
namespace {

// LastConnection falls back to this port while tnc/port has never been stored, which gives the
// first run localhost:8001.
constexpr quint16 kDefaultKissPort = 8001;

}  // namespace

WindowMemory::WindowMemory(QString settingsFile, QString defaultRecordingsFolder)
    : defaultRecordingsFolder_(std::move(defaultRecordingsFolder)) {
    // An empty name leaves settings_ null, and then Value and SetValue use thisRunOnly_ for every
    // key.
    if (!settingsFile.isEmpty()) settings_ = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
}

WindowMemory::~WindowMemory() = default;

QVariant WindowMemory::Value(const QString& key, const QVariant& fallback) const {
    // The fallback is used only when the key is absent: a stored empty value is returned as it is.
    if (settings_ != nullptr) return settings_->value(key, fallback);
    return thisRunOnly_.value(key, fallback);
}

void WindowMemory::SetValue(const QString& key, const QVariant& value) {
    if (settings_ == nullptr) {
        thisRunOnly_.insert(key, value);
        return;
    }
    settings_->setValue(key, value);
    // Written now: a window closed by a crash or a kill still remembers.
    settings_->sync();
}

TncConnection WindowMemory::LastConnection() const {
    TncConnection last;
    // Any stored kind other than exactly "serial", including no kind at all, reads as TCP.
    const bool serial = Value(QStringLiteral("tnc/kind")).toString() == QStringLiteral("serial");
    last.target.kind = serial ? link::LinkTarget::Kind::Serial : link::LinkTarget::Kind::Tcp;
    last.target.host = Value(QStringLiteral("tnc/host"), QStringLiteral("localhost")).toString();
    last.target.port = static_cast<quint16>(Value(QStringLiteral("tnc/port"), kDefaultKissPort).toUInt());
    last.target.device = Value(QStringLiteral("tnc/device")).toString();
    last.target.baud = Value(QStringLiteral("tnc/baud"), link::LinkTarget::kDefaultBaud).toInt();
    last.record = Value(QStringLiteral("tnc/record"), true).toBool();
    // The default folder from the constructor is used until a connection has been remembered.
    last.recordingsFolder = Value(QStringLiteral("tnc/recordingsFolder"), defaultRecordingsFolder_).toString();
    return last;
}

// Every field is written, including those the chosen kind does not use, so switching kinds later
// brings back the other kind's last host, port or device. With a file, each SetValue syncs, which
// makes seven syncs per call.
void WindowMemory::RememberConnection(const TncConnection& connection) {
    const bool serial = connection.target.kind == link::LinkTarget::Kind::Serial;
    SetValue(QStringLiteral("tnc/kind"), serial ? QStringLiteral("serial") : QStringLiteral("tcp"));
    SetValue(QStringLiteral("tnc/host"), connection.target.host);
    SetValue(QStringLiteral("tnc/port"), connection.target.port);
    SetValue(QStringLiteral("tnc/device"), connection.target.device);
    SetValue(QStringLiteral("tnc/baud"), connection.target.baud);
    SetValue(QStringLiteral("tnc/record"), connection.record);
    SetValue(QStringLiteral("tnc/recordingsFolder"), connection.recordingsFolder);
}

}  // namespace pelorin::ui
