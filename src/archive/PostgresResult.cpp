/*
 * Owns one libpq result and reads its fields in the binary forms PostgresParams writes: bigint as
 * 8 big-endian bytes, bool as one byte, and text and bytea as raw bytes. Ownership moves by
 * swapping null into the source. A null result, which libpq gives where memory ran out, reads as
 * failed with no rows.
 */
#include "archive/PostgresResult.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <utility>

#include "archive/PostgresParams.h"

namespace pelorin {

// PQclear does nothing on null, so a moved-from or default result needs no check.
PostgresResult::~PostgresResult() { PQclear(result_); }

PostgresResult::PostgresResult(PostgresResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}

PostgresResult& PostgresResult::operator=(PostgresResult&& other) noexcept {
    if (this != &other) {
        // Frees the result held before taking over the other's.
        PQclear(result_);
        result_ = std::exchange(other.result_, nullptr);
    }
    return *this;
}

bool PostgresResult::Ok() const {
    if (result_ == nullptr) return false;
    const ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

bool PostgresResult::CopiesIn() const { return result_ != nullptr && PQresultStatus(result_) == PGRES_COPY_IN; }

std::string PostgresResult::Error() const {
    // libpq returns no result only where it could not allocate one.
    if (result_ == nullptr) return "out of memory";
    return PQresultErrorMessage(result_);
}

std::string PostgresResult::SqlState() const {
    const char* code = result_ == nullptr ? nullptr : PQresultErrorField(result_, PG_DIAG_SQLSTATE);
    return code == nullptr ? "" : code;
}

int PostgresResult::Rows() const { return result_ == nullptr ? 0 : PQntuples(result_); }

std::int64_t PostgresResult::AffectedRows() const {
    // PQcmdTuples gives the count as text, empty for commands that affect no rows, and strtoll
    // reads that as 0.
    return result_ == nullptr ? 0 : std::strtoll(PQcmdTuples(result_), nullptr, 10);
}

bool PostgresResult::IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

std::int64_t PostgresResult::Int64(int row, int column) const {
    // A value that is not 8 bytes, such as a NULL of length 0, reads as 0.
    if (PQgetlength(result_, row, column) != 8) return 0;
    return static_cast<std::int64_t>(ReadBigEndian(PQgetvalue(result_, row, column), 8));
}

bool PostgresResult::Bool(int row, int column) const {
    return PQgetlength(result_, row, column) == 1 && PQgetvalue(result_, row, column)[0] != 0;
}

std::string PostgresResult::Text(int row, int column) const {
    // Copies by length, so bytes after an embedded zero are kept.
    return std::string(PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

// The span points into the result's memory and is valid only while this object still holds that
// result.
std::span<const std::uint8_t> PostgresResult::Bytes(int row, int column) const {
    return {reinterpret_cast<const std::uint8_t*>(PQgetvalue(result_, row, column)),
            static_cast<std::size_t>(PQgetlength(result_, row, column))};
}

}  // namespace pelorin
