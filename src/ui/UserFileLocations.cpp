#include "ui/UserFileLocations.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace pelorin::ui {
namespace {

const QString kProgramName = QStringLiteral("/pelorin-telemetry");

}  // namespace

UserFileLocations::UserFileLocations(QString programFolder, bool programFolderWritable, StandardFolders folders)
    : programFolder_(std::move(programFolder)), portable_(programFolderWritable), folders_(std::move(folders)) {}

UserFileLocations UserFileLocations::ForThisProgram(const QString& programFolder) {
    StandardFolders folders;
    folders.data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + kProgramName;
    folders.config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + kProgramName;
    folders.pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    folders.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QFileInfo program(programFolder);
    return {programFolder, program.isDir() && program.isWritable(), folders};
}

QString UserFileLocations::PacketLogPath() const {
    return (portable_ ? programFolder_ : folders_.data) + QStringLiteral("/packet.txt");
}

QString UserFileLocations::ConfIniPath() const {
    const QString besideProgram = programFolder_ + QStringLiteral("/conf.ini");
    if (portable_ || QFileInfo::exists(besideProgram)) return besideProgram;
    return folders_.config + QStringLiteral("/conf.ini");
}

QString UserFileLocations::SnapshotFolder() const { return portable_ ? programFolder_ : folders_.pictures; }

QString UserFileLocations::SettingsFile() const { return folders_.config + QStringLiteral("/pelorin-telemetry.conf"); }

}  // namespace pelorin::ui
