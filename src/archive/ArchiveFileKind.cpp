/*
 * Decides whether a path may be opened as the archive. LookAtArchiveFile stats the file, reads the
 * SQLite header and checks the magic and the application id. Only when no id is set does it open
 * the database to look for the archive_schema table. A database with a non-empty write-ahead log
 * or rollback journal is examined through a temporary copy, so SQLite's recovery cannot touch the
 * real files; otherwise it is opened read-only as immutable.
 */
#include "archive/ArchiveFileKind.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "telemetry/SystemError.h"

namespace pelorin {
namespace {

// The SQLite file header is 100 bytes; the magic is its first 16, including the final zero byte.
constexpr std::size_t kHeaderSize = 100;
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

// A missing or empty -wal or -journal file counts as nothing to recover.
bool IsNonEmptyFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

std::string NotOursWords(const std::string& path) { return path + ": not a Pelorin archive; it is left as it is"; }

// Whether the database at `uri` holds this program's tables; false with
// `result` set where SQLite cannot read it.
bool HoldsArchiveTables(const std::string& uri, int flags, const std::string& path, ArchiveResult& result) {
    sqlite3* database = nullptr;
    // SQLITE_OPEN_URI lets the caller pass options such as immutable=1 inside the URI.
    int code = sqlite3_open_v2(uri.c_str(), &database, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (code == SQLITE_OK) {
        code = sqlite3_prepare_v2(database,
                                  "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'archive_schema'",
                                  -1, &statement, nullptr);
    }
    // Each failed step leaves code non-OK, so later steps are skipped and the error is classified
    // once below.
    if (code == SQLITE_OK) code = sqlite3_step(statement);
    const bool found = code == SQLITE_ROW && sqlite3_column_int64(statement, 0) > 0;
    if (code != SQLITE_ROW) {
        // Masking with 0xff reduces an extended result code to its primary code.
        if ((code & 0xff) == SQLITE_CORRUPT) {
            result = ArchiveResult::Failed(ArchiveFault::Damaged, DamagedArchiveWords(path, sqlite3_errmsg(database)));
        } else if ((code & 0xff) == SQLITE_NOTADB) {
            result = ArchiveResult::Failed(ArchiveFault::NotAnArchive,
                                           path + ": not an archive (not an SQLite database)");
        } else {
            result = ArchiveResult::Failed(path + ": cannot read: " + sqlite3_errmsg(database));
        }
    }
    // Both calls accept null, so cleanup runs whichever step failed.
    sqlite3_finalize(statement);
    sqlite3_close_v2(database);
    return found;
}

// Looks at a copy of the file with its log or journal, which SQLite may
// recover as it likes: the file itself is not touched.
bool CopyHoldsArchiveTables(const std::string& path, ArchiveResult& result) {
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the new folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-look-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        result = ArchiveResult::Failed(path + ": cannot tell whether it is an archive: " + SystemErrorText(errno));
        return false;
    }
    const std::filesystem::path folder(pattern);
    const std::string copy = (folder / "look.sqlite").string();
    std::error_code error;
    std::filesystem::copy_file(path, copy, error);
    // Side files are copied under the copy's name so SQLite pairs them with it; the first error
    // stops further copies.
    for (const char* side : {"-wal", "-journal"}) {
        if (!error && IsNonEmptyFile(path + side)) std::filesystem::copy_file(path + side, copy + side, error);
    }
    bool found = false;
    if (error) {
        result = ArchiveResult::Failed(path + ": cannot tell whether it is an archive: " + error.message());
    } else {
        // Opened read-write so that SQLite can replay the copied log or journal.
        found = HoldsArchiveTables(SqliteFileUri(copy, ""), SQLITE_OPEN_READWRITE, path, result);
    }
    // The folder is removed whatever the outcome; the removal's own error is not reported.
    std::filesystem::remove_all(folder, error);
    return found;
}

}  // namespace

std::string SqliteFileUri(const std::string& path, const std::string& query) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::string uri = "file://";
    for (const char c : error ? path : absolute.string()) {
        if (c == '%' || c == '?' || c == '#') {
            constexpr std::string_view kHex = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        } else {
            uri += c;
        }
    }
    return query.empty() ? uri : uri + "?" + query;
}

std::string DamagedArchiveWords(const std::string& path, const std::string& detail) {
    std::string quoted = "'";
    // Quotes the path for a shell, writing each single quote as '\'' so that a quote inside the
    // name survives.
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    return path + ": the archive is damaged (" + detail +
           "); it is left as it is. What is left of it can be saved into a new archive with: sqlite3 " + quoted +
           " .recover | sqlite3 recovered.sqlite";
}

ArchiveFileKind LookAtArchiveFile(const std::string& path, ArchiveResult& result) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A missing file is not a failure, and result is left untouched.
        if (errno == ENOENT) return ArchiveFileKind::Missing;
        result = ArchiveResult::Failed(path + ": " + SystemErrorText(errno));
        return ArchiveFileKind::Refused;
    }
    if (!S_ISREG(status.st_mode)) {
        result = ArchiveResult::Failed(ArchiveFault::NotAnArchive, path + ": not a regular file; an archive is one");
        return ArchiveFileKind::Refused;
    }
    // An empty file is its own kind, left to the caller.
    if (status.st_size == 0) return ArchiveFileKind::Empty;
    std::array<char, kHeaderSize> header{};
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result = ArchiveResult::Failed(path + ": " + SystemErrorText(errno));
        return ArchiveFileKind::Refused;
    }
    file.read(header.data(), header.size());
    // A file shorter than a header, or one without the magic, is not SQLite.
    if (file.gcount() != static_cast<std::streamsize>(header.size()) ||
        std::string_view(header.data(), kSqliteMagic.size()) != kSqliteMagic) {
        result = ArchiveResult::Failed(ArchiveFault::NotAnArchive, path + ": not an archive (not an SQLite database)");
        return ArchiveFileKind::Refused;
    }
    std::uint32_t applicationId = 0;
    // The SQLite header holds the application id big-endian in bytes 68 to 71.
    for (std::size_t i = 68; i < 72; ++i) applicationId = applicationId << 8 | static_cast<unsigned char>(header[i]);
    if (applicationId == kArchiveApplicationId) return ArchiveFileKind::Marked;
    // A file carrying another program's id is refused without opening it.
    if (applicationId != 0) {
        result = ArchiveResult::Failed(ArchiveFault::NotAnArchive, NotOursWords(path));
        return ArchiveFileKind::Refused;
    }
    // With a log or journal present, reading in place could recover into the real files, so a copy
    // is examined instead.
    const bool recoverable = IsNonEmptyFile(path + "-wal") || IsNonEmptyFile(path + "-journal");
    const bool ours = recoverable ? CopyHoldsArchiveTables(path, result)
                                  : HoldsArchiveTables(SqliteFileUri(path, "immutable=1"), SQLITE_OPEN_READONLY,
                                                       path, result);
    if (ours) return ArchiveFileKind::Unmarked;
    // A readable database without the table is refused, unless a read error has already been
    // recorded.
    if (result.Ok()) result = ArchiveResult::Failed(ArchiveFault::NotAnArchive, NotOursWords(path));
    return ArchiveFileKind::Refused;
}

}  // namespace pelorin
