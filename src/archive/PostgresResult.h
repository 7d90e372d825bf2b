#pragma once

#include <cstdint>
#include <span>
#include <string>

struct pg_result;

namespace pelorin {

// One result of a statement run with binary results, owned. Columns count
// from 0; an integer column is PostgreSQL's bigint.
class PostgresResult {
public:
    PostgresResult() = default;
    explicit PostgresResult(pg_result* result) : result_(result) {}
    ~PostgresResult();
    PostgresResult(PostgresResult&& other) noexcept;
    PostgresResult& operator=(PostgresResult&& other) noexcept;
    PostgresResult(const PostgresResult&) = delete;
    PostgresResult& operator=(const PostgresResult&) = delete;

    // Whether the statement worked, and the server's words where it did not.
    bool Ok() const;
    std::string Error() const;
    // The server's error code (SQLSTATE); empty where it gave none.
    std::string SqlState() const;
    // Whether the server waits for the rows of a COPY FROM STDIN.
    bool CopiesIn() const;

    int Rows() const;
    // The number of rows the statement inserted, updated or deleted.
    std::int64_t AffectedRows() const;
    bool IsNull(int row, int column) const;
    std::int64_t Int64(int row, int column) const;
    bool Bool(int row, int column) const;
    std::string Text(int row, int column) const;
    std::span<const std::uint8_t> Bytes(int row, int column) const;

private:
    pg_result* result_ = nullptr;
};

}  // namespace pelorin
