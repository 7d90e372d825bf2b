#pragma once

#include <QString>

namespace pelorin::ui {

// The standard folders of the user's, for the program's per-user files.
struct StandardFolders {
    // $XDG_DATA_HOME/pelorin-telemetry
    QString data;
    // $XDG_CONFIG_HOME/pelorin-telemetry
    QString config;
    QString pictures;
    QString documents;
};

// Where the window keeps its files. A copy in a folder of its own that the
// user may write (portable) keeps packet.txt, conf.ini and snapshots beside
// the program, as it always has; installed system-wide, where the program's
// folder is not the user's to write, they go to the user's folders. conf.ini
// is read beside the program whenever there is one there.
class UserFileLocations {
public:
    UserFileLocations(QString programFolder, bool programFolderWritable, StandardFolders folders);
    // For this program on this system: its own folder and the user's.
    static UserFileLocations ForThisProgram(const QString& programFolder);

    bool Portable() const { return portable_; }
    QString PacketLogPath() const;
    // The conf.ini beside the program when there is one, else the user's.
    QString ConfIniPath() const;
    // limits.json beside a portable program when there is one, else the
    // user's when there is one, else the one installed with the program.
    QString LimitsPath() const;
    QString SnapshotFolder() const;
    // What the window remembers (never in conf.ini).
    QString SettingsFile() const;
    QString RecordingsFolder() const { return folders_.documents; }
    // Where the first open dialog starts: the samples of the source tree
    // when the program runs from a build in `buildFolder` and they are
    // there, else the user's documents.
    QString FirstCaptureFolder(const QString& buildFolder, const QString& samplesFolder) const;

private:
    QString programFolder_;
    bool portable_;
    StandardFolders folders_;
};

}  // namespace pelorin::ui
