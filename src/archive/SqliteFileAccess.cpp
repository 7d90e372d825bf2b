#include "archive/SqliteFileAccess.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "archive/ArchiveFileKind.h"
#include "capture/FrameHash.h"

namespace pelorin {
namespace {

bool HasLog(const std::string& path) {
    struct stat status {};
    return ::stat((path + "-wal").c_str(), &status) == 0 && status.st_size > 0;
}

}  // namespace

// A checksum of the frame hash's keys, kept beside them: a key changed by a
// damaged disk would give every frame another hash, and an add would take
// every frame it already holds for a new one.
std::int64_t HashKeyCheck(std::int64_t key0, std::int64_t key1) {
    constexpr std::uint64_t kCheckKey0 = 0x50656c6f72696e20;  // fixed: the same checksum in every archive
    constexpr std::uint64_t kCheckKey1 = 0x68617368206b6579;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(key0) >> (8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(key1) >> (8 * i));
    }
    return static_cast<std::int64_t>(FrameHash(kCheckKey0, kCheckKey1)(bytes));
}

// The first thing a quick check found, on one line (it gives a line per
// finding, under a heading).
std::string FirstQuickCheckFinding(const std::string& findings) {
    std::size_t start = 0;
    while (start < findings.size()) {
        const std::size_t end = std::min(findings.find('\n', start), findings.size());
        const std::string line = findings.substr(start, end - start);
        if (!line.empty() && !line.starts_with("***")) return line;
        start = end + 1;
    }
    return findings;
}

ArchiveFault SqliteFault(int code) {
    switch (code & 0xff) {
        case SQLITE_FULL:
            return ArchiveFault::DiskFull;
        case SQLITE_CORRUPT:
            return ArchiveFault::Damaged;
        case SQLITE_NOTADB:
            return ArchiveFault::NotAnArchive;
        case SQLITE_READONLY:
            return ArchiveFault::ReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ArchiveFault::Busy;
        default:
            return ArchiveFault::Other;
    }
}

std::string SqliteErrorWords(sqlite3* database, int code) {
    switch (SqliteFault(code)) {
        case ArchiveFault::DiskFull:
            return "disk full";
        case ArchiveFault::NotAnArchive:
            return "not an archive (not an SQLite database)";
        case ArchiveFault::ReadOnly:
            return "the archive is read-only";
        case ArchiveFault::Busy:
            return "the archive is locked by another program";
        default:
            return sqlite3_errmsg(database);
    }
}

// A file without write permission is read only, also for root, who may
// write it all the same: the user has said it is not to be changed. So is
// one in a folder that cannot be written, where its log could not be made.
bool MayWriteArchive(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || ::access(path.c_str(), W_OK) != 0 || (status.st_mode & 0222) == 0) {
        return false;
    }
    const auto folder = std::filesystem::path(path).parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}


// Opens the archive to read without making or changing a file. Without a
// log beside it (no add is running, none was cut short), it is read as it
// lies (SQLite's immutable mode: no log, no shared memory, no lock), also
// in a folder this user cannot write. With a log, the log is read too, in
// SQLite's read-only mode, which never checkpoints it.
int OpenArchiveForReading(const std::string& path, sqlite3** database) {
    const std::string uri = SqliteFileUri(path, HasLog(path) ? "mode=ro" : "immutable=1");
    return sqlite3_open_v2(uri.c_str(), database, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
}

}  // namespace pelorin
