/*
 * Builds a binary COPY stream in memory. The constructor writes the header, and each Row writes a
 * field count that the caller must follow with exactly that many Int64, Bytes or Null fields.
 * Finished returns a copy with the trailer and leaves the builder unchanged.
 */
#include "archive/PostgresCopyRows.h"

#include "archive/PostgresParams.h"

namespace pelorin {

PostgresCopyRows::PostgresCopyRows() {
    // The signature, no flags, no header extension.
    data_.assign("PGCOPY\n\377\r\n\0", 11);
    AppendBigEndian(data_, 0, 4);
    AppendBigEndian(data_, 0, 4);
}

PostgresCopyRows& PostgresCopyRows::Row(int fields) {
    AppendBigEndian(data_, static_cast<std::uint64_t>(fields), 2);
    ++rows_;
    return *this;
}

PostgresCopyRows& PostgresCopyRows::Int64(std::int64_t number) {
    AppendBigEndian(data_, 8, 4);
    AppendBigEndian(data_, static_cast<std::uint64_t>(number), 8);
    return *this;
}

PostgresCopyRows& PostgresCopyRows::Bytes(std::span<const std::uint8_t> bytes) {
    AppendBigEndian(data_, bytes.size(), 4);
    data_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return *this;
}

PostgresCopyRows& PostgresCopyRows::Null() {
    // A length of -1 with no data after it is how the format marks NULL.
    AppendBigEndian(data_, 0xFFFFFFFF, 4);
    return *this;
}

std::string PostgresCopyRows::Finished() const {
    std::string finished = data_;
    AppendBigEndian(finished, 0xFFFF, 2);
    return finished;
}

}  // namespace pelorin
