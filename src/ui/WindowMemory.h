#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

#include "ui/TncConnection.h"

class QSettings;

namespace pelorin::ui {

// What the window remembers from one run to the next: the last TNC
// connection and recordings folder. Kept in a settings file of the user's,
// never in conf.ini; without a file, only for this run.
class WindowMemory {
public:
    // `settingsFile` empty: nothing is written anywhere.
    WindowMemory(QString settingsFile, QString defaultRecordingsFolder);
    ~WindowMemory();

    // The connection used last; a TCP one on localhost:8001 before the first,
    // recorded to the default recordings folder.
    TncConnection LastConnection() const;
    void RememberConnection(const TncConnection& connection);

    QVariant Value(const QString& key, const QVariant& fallback = {}) const;
    void SetValue(const QString& key, const QVariant& value);

private:
    std::unique_ptr<QSettings> settings_;
    QVariantMap thisRunOnly_;
    QString defaultRecordingsFolder_;
};

}  // namespace pelorin::ui
