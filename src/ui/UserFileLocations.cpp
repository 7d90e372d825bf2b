/*
 * Decides where the window's files go. ForThisProgram gathers the program folder, whether it is
 * portable and the user's standard folders. Each path method then picks a place beside the program
 * or in the user's folders. Packet log and limits paths come from the core helpers, so the decoder
 * and the window agree on them.
 */
#include "ui/UserFileLocations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "output/DefaultPacketLogPath.h"
#include "output/LimitsFile.h"
#include "ui/LocalPath.h"

namespace pelorin::ui {
namespace {

// The leading slash lets this be appended directly to the config location.
const QString kProgramName = QStringLiteral("/pelorin-telemetry");

}  // namespace

UserFileLocations::UserFileLocations(QString programFolder, bool programFolderWritable, StandardFolders folders)
    : programFolder_(std::move(programFolder)), portable_(programFolderWritable), folders_(std::move(folders)) {}

UserFileLocations UserFileLocations::ForThisProgram(const QString& programFolder) {
    StandardFolders folders;
    // The data folder and the program's are found as pelorin-decode finds
    // them, so that both keep one packet log.
    folders.data = FromLocalPath(UserDataFolder(ThisProcessDataHome()));
    folders.config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + kProgramName;
    folders.pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    folders.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Portability is decided by IsPortableProgramFolder from the folder itself.
    return {programFolder, IsPortableProgramFolder(LocalPath(programFolder)), folders};
}

QString UserFileLocations::FirstCaptureFolder(const QString& buildFolder, const QString& samplesFolder) const {
    // cleanPath drops any trailing slash, and one is added back. Example: a build "/a/build" then
    // gives "/a/build/", which is no prefix of "/a/build-old/bin/".
    const QString program = QDir::cleanPath(programFolder_) + QLatin1Char('/');
    const QString build = QDir::cleanPath(buildFolder) + QLatin1Char('/');
    const bool fromBuild = !buildFolder.isEmpty() && program.startsWith(build);
    // The samples are chosen only when that folder exists as a directory; otherwise the documents
    // folder is used.
    if (fromBuild && !samplesFolder.isEmpty() && QFileInfo(samplesFolder).isDir()) return samplesFolder;
    return folders_.documents;
}

QString UserFileLocations::PacketLogPath() const {
    return FromLocalPath(DefaultPacketLogPath(LocalPath(programFolder_), portable_, LocalPath(folders_.data)));
}

QString UserFileLocations::ConfIniPath() const {
    const QString besideProgram = programFolder_ + QStringLiteral("/conf.ini");
    // A conf.ini beside a program that is not portable is still taken.
    if (portable_ || QFileInfo::exists(besideProgram)) return besideProgram;
    return folders_.config + QStringLiteral("/conf.ini");
}

QString UserFileLocations::LimitsPath() const {
    const std::string programFolder = LocalPath(programFolder_);
    // An empty config folder is passed as an empty string rather than converted.
    return FromLocalPath(ChooseLimitsPath(programFolder, portable_, folders_.config.isEmpty() ? std::string() : LocalPath(folders_.config),
                                          ShippedLimitsPath(programFolder)));
}

QString UserFileLocations::SnapshotFolder() const { return portable_ ? programFolder_ : folders_.pictures; }

// Always in the config folder, even for a portable program.
QString UserFileLocations::SettingsFile() const { return folders_.config + QStringLiteral("/pelorin-telemetry.conf"); }

}  // namespace pelorin::ui
