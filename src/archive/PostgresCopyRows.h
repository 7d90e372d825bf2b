#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelorin {

// Rows for `COPY ... FROM STDIN (FORMAT binary)`: the values in
// PostgreSQL's binary form, never as text to be parsed. COPY stores a batch
// of new rows far cheaper than INSERT does, row by row.
class PostgresCopyRows {
public:
    PostgresCopyRows();

    PostgresCopyRows& Row(int fields);
    PostgresCopyRows& Int64(std::int64_t number);
    PostgresCopyRows& Bytes(std::span<const std::uint8_t> bytes);
    PostgresCopyRows& Null();

    std::int64_t Rows() const { return rows_; }
    // The whole stream, with its end mark.
    std::string Finished() const;

private:
    std::string data_;
    std::int64_t rows_ = 0;
};

}  // namespace pelorin
