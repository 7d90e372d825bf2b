#pragma once

#include <cstdint>
#include <string>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// The SQLite header's application id of this program's archives ("PELO"),
// written before anything else, so that an archive is known by its first
// page even while its commits are still in the write-ahead log.
inline constexpr std::uint32_t kArchiveApplicationId = 0x50454c4f;

// What a file given as an archive is.
enum class ArchiveFileKind {
    // Nothing at the path.
    Missing,
    // A file of no bytes: one being made, or made by a user.
    Empty,
    // An archive of this program's, marked so in its header.
    Marked,
    // An archive of an earlier release, which has no mark yet.
    Unmarked,
    // Anything else, or a file that could not be looked at: `result` says which.
    Refused,
};

// Tells what the file at `path` is without letting SQLite change it: SQLite
// recovers a database it opens (it checkpoints a leftover write-ahead log and
// rolls back a hot journal), which would rewrite another program's database.
// A file without the mark is looked at through SQLite's immutable mode, or,
// where a log or journal lies beside it, through a copy of them in a folder
// of its own.
ArchiveFileKind LookAtArchiveFile(const std::string& path, ArchiveResult& result);

// An SQLite URI of `path` with the query given ("mode=ro", "immutable=1").
std::string SqliteFileUri(const std::string& path, const std::string& query);

// The words for a damaged archive, with how to save what is left of it.
std::string DamagedArchiveWords(const std::string& path, const std::string& detail);

}  // namespace pelorin
