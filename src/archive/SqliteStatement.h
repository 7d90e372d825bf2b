#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace pelorin {

// One prepared SQLite statement, owned: values only ever bound, never
// written into the SQL. Step reports SQLite's result code.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // SQLITE_OK where the SQL compiled.
    int PrepareResult() const { return prepareResult_; }

    // Parameters count from 1.
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, std::span<const std::uint8_t> blob);
    SqliteStatement& BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Ready to run again with new values.
    void Reset();

    bool IsNull(int column) const;
    std::int64_t Int64(int column) const;
    std::string Text(int column) const;
    std::span<const std::uint8_t> Blob(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    int prepareResult_ = 0;
};

}  // namespace pelorin
