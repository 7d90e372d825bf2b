// A new archive has the same tables on SQLite and on PostgreSQL: each
// database is asked what it made (its own catalog), and the two answers are
// compared in neutral words. Runs against a server of its own
// (with-postgres.sh gives its address in PELORIN_TEST_POSTGRES).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/PostgresArchive.h"
#include "archive/SqliteArchive.h"
#include "support/TempFolder.h"

namespace pelorin {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// What a database tells of one table, in words both share: columns in
// order as "name type NULL|NOT NULL", the primary key's columns, the
// UNIQUE constraints' and the other indexes' columns.
struct TableShape {
    // Columns stay in table order because order is part of what is compared; each reads like
    // "time_ms integer NOT NULL".
    std::vector<std::string> columns;
    // Key columns in key order, joined by commas with no spaces; empty when the table has no
    // primary key.
    std::string primaryKey;
    // Sets, so the order in which each catalog happens to list its constraints and indexes does
    // not change the comparison.
    std::set<std::string> unique;
    std::set<std::string> indexes;
};

// Renders a shape one item per line, so a failed EXPECT_EQ shows a readable line-by-line
// difference; sets print sorted, and a table without a key prints "primary key ()".
std::string Described(const TableShape& shape) {
    std::string text;
    for (const std::string& column : shape.columns) text += "column " + column + "\n";
    text += "primary key (" + shape.primaryKey + ")\n";
    for (const std::string& unique : shape.unique) text += "unique (" + unique + ")\n";
    for (const std::string& index : shape.indexes) text += "index " + index + "\n";
    return text;
}

// Columns only SQLite files have: the hash keys' checksum guards a file
// edited by hand, which a server's database is not.
const std::set<std::string> kSqliteOnlyColumns = {"archive_state.hash_check"};

// Joins with a bare comma, e.g. {"time_ms", "id"} gives "time_ms,id", the same form string_agg and
// the space-stripped PostgreSQL index text give; an empty list gives "".
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

// Maps SQLite's declared types and PostgreSQL's information_schema data_type names onto shared
// words, e.g. both "INTEGER" and "bigint" become "integer". The lookup is exact and
// case-sensitive; any other name comes out as "unknown(name)", which differs between the two sides
// unless both report the same raw name.
std::string NeutralType(const std::string& type) {
    static const std::map<std::string, std::string> kTypes = {
        {"INTEGER", "integer"}, {"TEXT", "text"}, {"BLOB", "blob"},
        {"bigint", "integer"},  {"text", "text"}, {"bytea", "blob"}};
    const auto found = kTypes.find(type);
    return found == kTypes.end() ? "unknown(" + type + ")" : found->second;
}

class SqliteCatalog {
public:
    explicit SqliteCatalog(const std::string& path) {
        // Opens read-write without SQLITE_OPEN_CREATE, so a missing file fails here rather than
        // yielding an empty database; the failure is recorded and later queries fail as well.
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~SqliteCatalog() { sqlite3_close(database_); }
    SqliteCatalog(const SqliteCatalog&) = delete;
    SqliteCatalog& operator=(const SqliteCatalog&) = delete;

    // Returns every value as text, with SQL NULL turned into "" (so NULL and empty text look
    // alike); a statement that does not prepare is reported with its text, leaves statement null,
    // and yields no rows.
    Rows Query(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        Rows rows;
        EXPECT_EQ(sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = sqlite3_column_text(statement, column);
                row.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // Whether the database refuses the statement for a broken constraint.
    bool Refuses(const std::string& sql) {
        // Masking to the low 8 bits reduces extended codes such as SQLITE_CONSTRAINT_UNIQUE or
        // SQLITE_CONSTRAINT_NOTNULL to SQLITE_CONSTRAINT; success or any other error gives false.
        return (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) & 0xff) == SQLITE_CONSTRAINT;
    }

    // Leaves out SQLite's own sqlite_ tables so only the archive's tables are compared.
    std::map<std::string, TableShape> Shapes() {
        std::map<std::string, TableShape> shapes;
        for (const auto& table :
             Query("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
            shapes[table[0]] = Shape(table[0]);
        }
        return shapes;
    }

private:
    // The pk field of table_info is a column's 1-based place in the primary key (0 if not in it);
    // keyed sorts by that place, so a key declared as (b, a) on columns a, b comes out "b,a", not
    // "a,b".
    TableShape Shape(const std::string& table) {
        TableShape shape;
        const Rows columns = Query("SELECT name, type, \"notnull\", pk FROM pragma_table_info('" + table + "') ORDER BY cid");
        std::map<int, std::string> keyed;
        for (const auto& column : columns) {
            if (column[3] != "0") keyed[std::stoi(column[3])] = column[0];
        }
        for (const auto& column : columns) {
            // Only the column list skips SQLite-only columns; keyed was filled from all columns
            // before this loop.
            if (kSqliteOnlyColumns.count(table + "." + column[0]) != 0) continue;
            // A table's only INTEGER PRIMARY KEY is its row id, never NULL
            // though SQLite does not mark it so.
            const bool rowId = column[1] == "INTEGER" && column[3] == "1" && keyed.size() == 1;
            const bool notNull = column[2] == "1" || rowId;
            shape.columns.push_back(column[0] + " " + NeutralType(column[1]) + (notNull ? " NOT NULL" : " NULL"));
        }
        std::vector<std::string> key;
        for (const auto& [position, name] : keyed) key.push_back(name);
        shape.primaryKey = Joined(key);
        // Origin "u" is an index made for a UNIQUE constraint and "c" one made by CREATE INDEX;
        // "pk" indexes are ignored because the key was already read from table_info.
        for (const auto& index : Query("SELECT name, \"unique\", origin FROM pragma_index_list('" + table + "')")) {
            std::vector<std::string> names;
            for (const auto& name : Query("SELECT name FROM pragma_index_info('" + index[0] + "') ORDER BY seqno")) {
                names.push_back(name[0]);
            }
            if (index[2] == "u") shape.unique.insert(Joined(names));
            if (index[2] == "c") shape.indexes.insert(index[0] + (index[1] == "1" ? " unique" : "") + " (" + Joined(names) + ")");
        }
        return shape;
    }

    sqlite3* database_ = nullptr;
};

// Reads the same shape from PostgreSQL's information_schema and pg_indexes, limited to the
// connection's current schema.
class PostgresCatalog {
public:
    explicit PostgresCatalog(const std::string& uri) : connection_(PQconnectdb(uri.c_str())) {
        // A no-op notice processor keeps server notices off stderr.
        PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
        // A failed connection is only recorded here; every later Query then fails its own EXPECT.
        EXPECT_EQ(PQstatus(connection_), CONNECTION_OK) << PQerrorMessage(connection_);
    }
    ~PostgresCatalog() { PQfinish(connection_); }
    PostgresCatalog(const PostgresCatalog&) = delete;
    PostgresCatalog& operator=(const PostgresCatalog&) = delete;

    // PQgetvalue gives "" for NULL, as the SQLite side does; a failed result has no tuples, so the
    // caller gets no rows.
    Rows Query(const std::string& sql) {
        PGresult* result = PQexec(connection_, sql.c_str());
        Rows rows;
        EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(connection_);
        for (int row = 0; row < PQntuples(result); ++row) {
            std::vector<std::string> values;
            for (int column = 0; column < PQnfields(result); ++column) values.emplace_back(PQgetvalue(result, row, column));
            rows.push_back(std::move(values));
        }
        PQclear(result);
        return rows;
    }

    // Whether the server refuses the statement for a broken constraint
    // (SQLSTATE class 23, integrity constraint violation).
    bool Refuses(const std::string& sql) {
        // The rfind(..., 0) == 0 test is a prefix check, so any class-23 state, e.g. 23505
        // unique_violation or 23502 not_null_violation, counts; success or other errors give
        // false.
        PGresult* result = PQexec(connection_, sql.c_str());
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const bool refused = PQresultStatus(result) == PGRES_FATAL_ERROR && state != nullptr &&
                             std::string(state).rfind("23", 0) == 0;
        PQclear(result);
        return refused;
    }

    // Only BASE TABLE rows are listed, so views are left out.
    std::map<std::string, TableShape> Shapes() {
        std::map<std::string, TableShape> shapes;
        for (const auto& table : Query("SELECT table_name FROM information_schema.tables"
                                       " WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'")) {
            shapes[table[0]] = Shape(table[0]);
        }
        return shapes;
    }

private:
    TableShape Shape(const std::string& table) {
        TableShape shape;
        for (const auto& column : Query("SELECT column_name, data_type, is_nullable FROM information_schema.columns"
                                        " WHERE table_schema = current_schema() AND table_name = '" + table +
                                        "' ORDER BY ordinal_position")) {
            // is_nullable is "YES" or "NO"; data_type names such as "bigint" or "bytea" go through
            // NeutralType.
            shape.columns.push_back(column[0] + " " + NeutralType(column[1]) + (column[2] == "NO" ? " NOT NULL" : " NULL"));
        }
        // Gives one row per PRIMARY KEY or UNIQUE constraint, with its columns comma-joined in key
        // order, the same form Joined builds on the SQLite side.
        const Rows constraints = Query(
            "SELECT c.constraint_type, c.constraint_name, string_agg(k.column_name, ',' ORDER BY k.ordinal_position)"
            " FROM information_schema.table_constraints c JOIN information_schema.key_column_usage k"
            " ON k.constraint_schema = c.constraint_schema AND k.constraint_name = c.constraint_name"
            " WHERE c.table_schema = current_schema() AND c.table_name = '" + table + "'"
            " AND c.constraint_type IN ('PRIMARY KEY', 'UNIQUE') GROUP BY c.constraint_type, c.constraint_name");
        // PostgreSQL backs each primary key and UNIQUE constraint with an index of the
        // constraint's name; those names are kept here and skipped below, just as the SQLite side
        // reads only "c" indexes as plain indexes.
        std::set<std::string> constraintIndexes;
        for (const auto& constraint : constraints) {
            constraintIndexes.insert(constraint[1]);
            if (constraint[0] == "PRIMARY KEY") shape.primaryKey = constraint[2];
            if (constraint[0] == "UNIQUE") shape.unique.insert(constraint[2]);
        }
        for (const auto& index : Query("SELECT indexname, indexdef FROM pg_indexes"
                                       " WHERE schemaname = current_schema() AND tablename = '" + table + "'")) {
            if (constraintIndexes.count(index[0]) != 0) continue;
            // "CREATE [UNIQUE] INDEX name ON table USING btree (a, b)"
            const std::string& definition = index[1];
            // Takes the text between the last '(' and the last ')' and drops spaces, e.g. "...
            // USING btree (time_ms, id)" gives "time_ms,id".
            const auto open = definition.rfind('(');
            std::string names = definition.substr(open + 1, definition.rfind(')') - open - 1);
            std::erase(names, ' ');
            const bool unique = definition.rfind("CREATE UNIQUE", 0) == 0;
            shape.indexes.insert(index[0] + (unique ? " unique" : "") + " (" + names + ")");
        }
        return shape;
    }

    // Owned; closed by PQfinish in the destructor.
    PGconn* connection_;
};

// Gives "" when the variable is unset, which SetUp treats as having no server.
std::string ServerUri() {
    const char* uri = std::getenv("PELORIN_TEST_POSTGRES");
    return uri == nullptr ? "" : uri;
}

class ArchiveTablesAgreement : public ::testing::Test {
protected:
    // Makes a new SQLite archive file, then empties the server's public schema and opens a
    // PostgreSQL archive there, so both databases hold what opening an archive creates. The opened
    // archives are not kept; the tests read the databases through their own catalog connections.
    void SetUp() override {
        ASSERT_FALSE(ServerUri().empty()) << "run under with-postgres.sh: PELORIN_TEST_POSTGRES names no server";
        ArchiveResult result;
        sqlitePath_ = folder_.File("new.sqlite");
        ASSERT_NE(SqliteArchive::Open(sqlitePath_, result), nullptr) << result.error;
        PGconn* cleaner = PQconnectdb(ServerUri().c_str());
        PQsetNoticeProcessor(cleaner, [](void*, const char*) {}, nullptr);
        // Results are cleared unchecked: if public does not exist, the DROP fails but CREATE still
        // runs.
        for (const char* sql : {"DROP SCHEMA public CASCADE", "CREATE SCHEMA public"}) PQclear(PQexec(cleaner, sql));
        PQfinish(cleaner);
        ASSERT_NE(PostgresArchive::Open(ServerUri(), result), nullptr) << result.error;
    }

    // Holds the SQLite file for the length of the test.
    test::TempFolder folder_;
    std::string sqlitePath_;
};

TEST_F(ArchiveTablesAgreement, NewArchivesHaveTheSameTablesColumnsKeysAndIndexes) {
    SqliteCatalog sqlite(sqlitePath_);
    PostgresCatalog postgres(ServerUri());
    const auto sqliteShapes = sqlite.Shapes();
    const auto postgresShapes = postgres.Shapes();

    // Both read something: the tables of the latest version, its index among them.
    std::set<std::string> sqliteTables, postgresTables;
    for (const auto& [name, shape] : sqliteShapes) sqliteTables.insert(name);
    for (const auto& [name, shape] : postgresShapes) postgresTables.insert(name);
    const std::set<std::string> expected = {"archive_schema", "archive_state", "stations",     "origins",
                                            "frames",         "receptions",    "record_blocks", "channel_blocks",
                                            "sync_cursors",   "peer_cursors",  "staged_records"};
    EXPECT_EQ(sqliteTables, expected);
    EXPECT_EQ(postgresTables, expected);
    // ASSERT first, so a missing frames table stops the test instead of at() throwing
    // std::out_of_range.
    ASSERT_EQ(sqliteShapes.count("frames"), 1U);
    // Checks that the SQLite reading sees a created index with its columns in order.
    EXPECT_EQ(sqliteShapes.at("frames").indexes, std::set<std::string>{"frames_by_time (time_ms,id)"});

    for (const auto& [name, shape] : sqliteShapes) {
        // A table missing from PostgreSQL has already failed the set comparison above, so it is
        // skipped here.
        if (postgresShapes.count(name) == 0) continue;
        // Comparing whole descriptions makes a failure show both full shapes, SQLite's first.
        EXPECT_EQ(Described(shape), Described(postgresShapes.at(name))) << "table " << name << " (SQLite, then PostgreSQL)";
    }
}

// What each database must refuse: constraints its catalog does not show.
TEST_F(ArchiveTablesAgreement, BothRefuseWhatTheConstraintsForbid) {
    struct Case {
        const char* what;
        const char* sql;
    };
    // Each statement relies on the new archive: the update is only refused if a state row with id
    // 1 exists (otherwise it changes nothing), and the duplicate station is inserted twice within
    // one statement.
    const Case cases[] = {
        {"a second state row", "INSERT INTO archive_state (id, next_record, hash_key0, hash_key1) VALUES (2, 0, 1, 2)"},
        {"a state row numbered otherwise", "UPDATE archive_state SET id = 7 WHERE id = 1"},
        {"a version 1 cursor without a peer", "INSERT INTO sync_cursors (peer, position) VALUES (NULL, 1)"},
        {"a station twice", "INSERT INTO stations (name) VALUES ('N0CALL'), ('N0CALL')"},
        {"a frame without bytes", "INSERT INTO frames (hash, probe, telemetry) VALUES (1, 0, 1)"},
    };
    SqliteCatalog sqlite(sqlitePath_);
    PostgresCatalog postgres(ServerUri());
    // Every case is run on both databases, each failure naming the database that accepted it.
    for (const Case& c : cases) {
        EXPECT_TRUE(sqlite.Refuses(c.sql)) << "SQLite takes " << c.what;
        EXPECT_TRUE(postgres.Refuses(c.sql)) << "PostgreSQL takes " << c.what;
    }
}

}  // namespace
}  // namespace pelorin
