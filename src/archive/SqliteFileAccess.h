#pragma once

#include <cstdint>
#include <string>

#include "archive/ArchiveTypes.h"

struct sqlite3;

namespace pelorin {

// The kind of failure of an SQLite result code, and its words for the user.
ArchiveFault SqliteFault(int code);
std::string SqliteErrorWords(sqlite3* database, int code);

// Whether an add may write the archive at `path` (see SqliteArchive::Open).
bool MayWriteArchive(const std::string& path);

// Opens the archive at `path` to read only; SQLite's result code.
int OpenArchiveForReading(const std::string& path, sqlite3** database);

// The checksum kept beside the frame hash's keys.
std::int64_t HashKeyCheck(std::int64_t key0, std::int64_t key1);

// The first finding of a quick check's text, on one line.
std::string FirstQuickCheckFinding(const std::string& findings);

}  // namespace pelorin
