/*
 * Owns one sqlite3_stmt and is move-only: construction prepares it, while destruction and
 * move-assignment finalize it. A failed prepare leaves the handle null and keeps SQLite's code,
 * and Step returns that code, so the failure appears when the statement is run. Bind calls chain
 * and make SQLite copy their data. Column reads point into SQLite's memory and last only until the
 * next step or reset.
 */
#include "archive/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace pelorin {

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql) {
    // Passing the length means `sql` need not be zero-terminated; SQLITE_PREPARE_PERSISTENT marks
    // the statement for long reuse.
    prepareResult_ = sqlite3_prepare_v3(database, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                        &statement_, nullptr);
}

// sqlite3_finalize accepts a null handle and does nothing, so moved-from and unprepared objects
// destroy without a check.
SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), prepareResult_(other.prepareResult_) {}

// The current statement is finalized before the other's is taken; the self-check keeps a self-move
// from finalizing the statement it would keep.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        prepareResult_ = other.prepareResult_;
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end once Bind returns.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::span<const std::uint8_t> blob) {
    // A zero-length blob needs a non-null pointer to stay a blob, not a NULL.
    static constexpr std::uint8_t kNothing = 0;
    sqlite3_bind_blob64(statement_, index, blob.empty() ? &kNothing : blob.data(), blob.size(), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
}

// A null handle returns the stored prepare code instead of calling SQLite.
int SqliteStatement::Step() { return statement_ == nullptr ? prepareResult_ : sqlite3_step(statement_); }

// Clearing the bindings means a parameter left unbound on the next run is NULL, not the previous
// run's value.
void SqliteStatement::Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t SqliteStatement::Int64(int column) const { return sqlite3_column_int64(statement_, column); }

std::string SqliteStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    // A NULL column gives a null pointer and so an empty string. The length comes from
    // sqlite3_column_bytes, so embedded zero bytes are kept.
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text),
                                                          static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// A NULL or empty column gives a null pointer with size 0.
std::span<const std::uint8_t> SqliteStatement::Blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

}  // namespace pelorin
