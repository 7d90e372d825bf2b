#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// What a column holds, named apart from either database's words for it.
enum class ColumnType { Integer, Text, Blob };

// How a column takes part in its table's primary key.
enum class ColumnKey {
    None,
    // The primary key, always given by the writer.
    Primary,
    // The primary key, numbered by the database where a row is inserted
    // without it: the writers rely on those numbers (a station's, a frame's
    // id; a reception's seq, the order a sync follows).
    NumberedPrimary,
};

struct ArchiveColumn {
    std::string_view name;
    ColumnType type = ColumnType::Integer;
    bool notNull = true;
    ColumnKey key = ColumnKey::None;
    // Kept in SQLite files only: a guard against a file edited by hand.
    bool sqliteOnly = false;
    // Holds numbers that hardly compress: PostgreSQL does not try.
    bool storedUncompressed = false;
};

struct ArchiveTable {
    std::string_view name;
    std::vector<ArchiveColumn> columns;
    // Each a set of columns no two rows share.
    std::vector<std::vector<std::string_view>> unique;
    // A condition every row meets, in SQL both databases read alike; empty: none.
    std::string_view check;
};

// The tables of version 1, in the order they are made. Later versions'
// steps (ArchiveMigration) change a new archive as they change an old one.
const std::vector<ArchiveTable>& ArchiveTablesVersion1();

// The statements that make those tables, in SQLite's words (INTEGER, TEXT,
// BLOB; an integer primary key is the row id) and in PostgreSQL's (bigint,
// text, bytea; a numbered key an identity column).
std::vector<std::string> SqliteCreateStatements();
std::vector<std::string> PostgresCreateStatements();

}  // namespace pelorin
