#pragma once

#include <optional>
#include <string>

#include "telemetry/FileResult.h"

namespace pelorin {

// The environment values the user's data folder follows; nullopt where unset.
struct DataHomeEnvironment {
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
};

// XDG_DATA_HOME and HOME of this process; without HOME, the home folder of
// the user's entry in the password database.
DataHomeEnvironment ThisProcessDataHome();

// The program's folder among the user's data: $XDG_DATA_HOME/pelorin-telemetry,
// or ~/.local/share/pelorin-telemetry where XDG_DATA_HOME is unset, empty or
// relative (the XDG base directories ignore a relative one). Empty when HOME
// names no absolute folder either.
std::string UserDataFolder(const DataHomeEnvironment& environment);

// Where the packet log goes when the user names none, for the window and the
// tool alike: packet.txt beside the program when its folder is writable (a
// portable copy keeps its files with it), else in `userDataFolder` (installed
// system-wide); empty when that is.
std::string DefaultPacketLogPath(const std::string& programFolder, bool programFolderWritable,
                                 const std::string& userDataFolder);

// True for a folder this process may create files in.
bool IsWritableFolder(const std::string& folder);

// True for a folder where the system keeps installed programs, however the
// path is spelled ("/sbin/", "/usr/bin/.", "//usr/sbin"): /usr and all
// below it (/usr/bin, /usr/sbin, /usr/local/bin, /usr/games, ...), /bin,
// /sbin and below them, and the bin and sbin folders of a package in /opt
// (/opt/NAME/bin). Symbolic links are not followed here.
bool IsSystemProgramFolder(const std::string& folder);

// True for the folder of a portable copy: one this process may write that
// is none of the system's program folders, also through a symbolic link;
// root may write those, but they are never the user's place for a log.
bool IsPortableProgramFolder(const std::string& folder);

// The default packet log of the running program, whose folder is found from
// /proc/self/exe, for this process's environment.
std::string ThisProgramPacketLogPath();

// The mission archive the user has not named on a command line, for the
// window and the tool alike: PELORIN_ARCHIVE where set, else archive.sqlite
// beside the default packet log; empty where there is no such folder.
std::string ThisProgramArchivePath();

// Makes the folder of `path` and the folders above it where missing; the
// folder and why when that fails.
FileResult MakeFolderOf(const std::string& path);

}  // namespace pelorin
