/*
 * Runs a migration's statements on an SQLite connection: each is prepared, stepped once, and
 * finalized when it leaves scope, with at most one bound value. RewriteBlobs walks a table in key
 * order, a batch of kRewriteRows at a time. It passes each blob through the rewrite callback,
 * writes the results back, and reports progress to the notice after each batch. Every failure
 * carries the same words, except a blob the callback rejects, which is marked damaged.
 */
#include "archive/SqliteMigrationTarget.h"

#include <sqlite3.h>

#include "archive/SqliteStatement.h"

#include <limits>
#include <utility>

namespace pelorin {
namespace {

// A statement that yields a row instead of finishing counts as a failure, so these calls suit only
// statements that return nothing.
ArchiveResult Done(SqliteStatement& statement) {
    return statement.Step() == SQLITE_DONE ? ArchiveResult{} : ArchiveResult::Failed("cannot upgrade the archive");
}

}  // namespace

ArchiveResult SqliteMigrationTarget::Run(const std::string& sql) {
    SqliteStatement statement(database_, sql);
    return Done(statement);
}

ArchiveResult SqliteMigrationTarget::RunWithText(const std::string& sql, const std::string& text) {
    SqliteStatement statement(database_, sql);
    statement.Bind(1, std::string_view(text));
    return Done(statement);
}

ArchiveResult SqliteMigrationTarget::RunWithNumber(const std::string& sql, std::int64_t number) {
    SqliteStatement statement(database_, sql);
    statement.Bind(1, number);
    return Done(statement);
}

ArchiveResult SqliteMigrationTarget::RewriteBlobs(const std::string& table, const std::string& key,
                                                 const std::string& column, const BlobRewrite& rewrite,
                                                 const ArchiveNotice& notice) {
    // Counted once, before any row is rewritten; the total serves only as the denominator for
    // progress.
    SqliteStatement count(database_, "SELECT count(*) FROM " + table);
    if (count.Step() != SQLITE_ROW) return ArchiveResult::Failed("cannot upgrade the archive");
    const std::int64_t total = count.Int64(0);
    std::int64_t done = 0;
    SqliteStatement read(database_, "SELECT " + key + ", " + column + " FROM " + table + " WHERE " + key +
                                        " > $1 ORDER BY " + key + " LIMIT $2");
    SqliteStatement write(database_, "UPDATE " + table + " SET " + column + " = $1 WHERE " + key + " = $2");
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> rows;
    // Keyset paging: the lowest int64 lets the first batch start at any key, and each later batch
    // starts after the last key written. With batches of 2 and keys 5, 7, 9, the batches are {5,
    // 7} and then {9}, and a third, empty read ends the loop.
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        // Read a few rows, then write them: a row is never written while a
        // read of its table is under way.
        rows.clear();
        read.Reset();
        read.Bind(1, after).Bind(2, kRewriteRows);
        int step = SQLITE_ROW;
        while ((step = read.Step()) == SQLITE_ROW) {
            std::vector<std::uint8_t> rewritten;
            // The first blob the callback cannot rewrite stops the whole walk, and batches already
            // written stay written.
            if (!rewrite(read.Blob(1), rewritten)) return ArchiveResult::Failed(ArchiveFault::Damaged, "a damaged " + table + " row");
            rows.emplace_back(read.Int64(0), std::move(rewritten));
        }
        read.Reset();
        if (step != SQLITE_DONE) return ArchiveResult::Failed("cannot upgrade the archive");
        if (rows.empty()) return {};
        for (const auto& [number, value] : rows) {
            write.Reset();
            write.Bind(1, std::span<const std::uint8_t>(value)).Bind(2, number);
            if (write.Step() != SQLITE_DONE) return ArchiveResult::Failed("cannot upgrade the archive");
        }
        after = rows.back().first;
        done += static_cast<std::int64_t>(rows.size());
        // Progress and cancelling are checked only between batches, so a cancel takes effect after
        // a batch is fully written.
        if (!notice.GoOn(Percent(done, total))) return Cancelled();
    }
}

}  // namespace pelorin
