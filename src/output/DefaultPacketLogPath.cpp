/*
 * Works out where the packet log and the archive go when the user names none.
 * ThisProgramPacketLogPath finds the program's folder from /proc/self/exe and uses it when it is
 * writable and outside the system's program folders. Otherwise it falls back to the user's data
 * folder, taken from XDG_DATA_HOME, HOME or the password database. ThisProgramArchivePath puts
 * archive.sqlite beside that log unless PELORIN_ARCHIVE names one, and MakeFolderOf creates a
 * chosen folder chain.
 */
#include "output/DefaultPacketLogPath.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pelorin {
namespace {

constexpr const char* kProgramName = "pelorin-telemetry";
constexpr const char* kPacketLogName = "packet.txt";

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    // Unset is kept apart from set but empty; IsAbsolute rejects the empty one later.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Only a path starting with '/' counts, so an empty or relative value such as "data" is passed
// over.
bool IsAbsolute(const std::optional<std::string>& path) { return path && path->starts_with('/'); }

std::string Joined(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

DataHomeEnvironment ThisProcessDataHome() {
    DataHomeEnvironment environment{Environment("XDG_DATA_HOME"), Environment("HOME")};
    if (!environment.home) {
        // Consulted only when HOME is unset; a HOME set to an empty or relative value is kept and
        // later ignored.
        if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
            environment.home = user->pw_dir;
        }
    }
    return environment;
}

std::string UserDataFolder(const DataHomeEnvironment& environment) {
    // With XDG_DATA_HOME "/x/data" the folder is "/x/data/pelorin-telemetry"; a relative value
    // falls through to HOME.
    if (IsAbsolute(environment.xdgDataHome)) return Joined(*environment.xdgDataHome, kProgramName);
    if (IsAbsolute(environment.home)) return Joined(Joined(*environment.home, ".local/share"), kProgramName);
    return {};
}

std::string DefaultPacketLogPath(const std::string& programFolder, bool programFolderWritable,
                                 const std::string& userDataFolder) {
    const std::string& folder = programFolderWritable ? programFolder : userDataFolder;
    if (folder.empty()) return {};
    return Joined(folder, kPacketLogName);
}

bool IsWritableFolder(const std::string& folder) {
    struct stat status {};
    // stat follows links, so a link to a folder counts; access checks this process's real user
    // rather than the effective one.
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && ::access(folder.c_str(), W_OK) == 0;
}

bool IsSystemProgramFolder(const std::string& folder) {
    // "//usr" and "/usr/bin/.." name the same folders as "/usr" and "/usr".
    const std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    auto part = path.begin();
    // A relative path, whose first part is not the root, is never a system folder.
    if (part == path.end() || *part != "/") return false;
    if (++part == path.end()) return false;
    const std::string top = part->string();
    if (top == "usr" || top == "bin" || top == "sbin") return true;
    // /opt/NAME/bin: where a package installed in /opt keeps its programs.
    if (top != "opt" || ++part == path.end() || ++part == path.end()) return false;
    return *part == "bin" || *part == "sbin";
}

bool IsPortableProgramFolder(const std::string& folder) {
    std::error_code error;
    // A link from elsewhere to /usr/bin still leads into /usr/bin.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    // Checks the path both as spelled and resolved; if resolving fails, only the spelled path
    // decides.
    if (IsSystemProgramFolder(folder) || (!error && IsSystemProgramFolder(resolved.string()))) return false;
    return IsWritableFolder(folder);
}

std::string ThisProgramPacketLogPath() {
    std::error_code error;
    // On error the empty path gives an empty folder, and writable stays false.
    const std::string programFolder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
    // Without its own folder the program is taken as installed.
    const bool writable = !error && IsPortableProgramFolder(programFolder);
    return DefaultPacketLogPath(programFolder, writable, UserDataFolder(ThisProcessDataHome()));
}

std::string ThisProgramArchivePath() {
    // An empty PELORIN_ARCHIVE is treated as unset.
    if (const char* chosen = std::getenv("PELORIN_ARCHIVE"); chosen != nullptr && *chosen != '\0') return chosen;
    const std::string packetLog = ThisProgramPacketLogPath();
    if (packetLog.empty()) return {};
    // A log at "/a/packet.txt" puts the archive at "/a/archive.sqlite".
    return std::filesystem::path(packetLog).replace_filename("archive.sqlite").string();
}

FileResult MakeFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no folder to make, so this succeeds without doing anything.
    if (folder.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The failure names the folder that could not be made, not the file.
    if (error) return FileResult::Failed(error.value(), folder.string());
    return {};
}

}  // namespace pelorin
