/*
 * Builds the parameters of a libpq statement in PostgreSQL's binary form: integers as big-endian
 * bytes, text and bytea as their raw bytes, and arrays in the server's binary array layout.
 * PostgresArray collects elements, each already length-prefixed, and Encoded puts the header in
 * front of them. PostgresParams keeps each value with its type in two parallel vectors, which
 * Values, Lengths and Types hand to libpq in matching order.
 */
#include "archive/PostgresParams.h"

#include <cstring>

namespace pelorin {

// Writes the low `bytes` bytes of number, most significant first: 0x0102 with 2 bytes appends 0x01
// then 0x02.
void AppendBigEndian(std::string& out, std::uint64_t number, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((number >> shift) & 0xFF));
    }
}

// The inverse of AppendBigEndian; each byte is taken unsigned so that a high byte does not
// sign-extend into the result.
std::uint64_t ReadBigEndian(const char* bytes, int count) {
    std::uint64_t number = 0;
    for (int i = 0; i < count; ++i) number = number << 8 | static_cast<std::uint8_t>(bytes[i]);
    return number;
}

namespace {

// Truncating to int32 first keeps negatives in two's complement: -1 becomes four 0xFF bytes, the
// length PostgreSQL reads as a null element.
void AppendInt32(std::string& out, std::int64_t number) {
    AppendBigEndian(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(number)), 4);
}

}  // namespace

PostgresArray& PostgresArray::Add(std::int64_t number) {
    // Every element is its byte length and then its bytes; a bigint's length is always 8.
    AppendInt32(elements_, 8);
    AppendBigEndian(elements_, static_cast<std::uint64_t>(number), 8);
    ++count_;
    return *this;
}

PostgresArray& PostgresArray::Add(std::span<const std::uint8_t> bytes) {
    AppendInt32(elements_, static_cast<std::int64_t>(bytes.size()));
    elements_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ++count_;
    return *this;
}

PostgresArray& PostgresArray::Add(std::string_view text) {
    AppendInt32(elements_, static_cast<std::int64_t>(text.size()));
    elements_.append(text);
    ++count_;
    return *this;
}

PostgresArray& PostgresArray::AddNull() {
    AppendInt32(elements_, -1);
    hasNull_ = true;
    ++count_;
    return *this;
}

// Only bytea and text have their own array types here; any other element type is sent as a bigint
// array.
unsigned PostgresArray::ArrayType() const {
    switch (elementType_) {
        case pg_type::kBytea: return pg_type::kByteaArray;
        case pg_type::kText: return pg_type::kTextArray;
        default: return pg_type::kInt8Array;
    }
}

// The header is five 32-bit numbers: the dimensions, the null flag, the element type, the element
// count and a lower bound of 1. An empty array has 0 dimensions and so carries no count or bound.
std::string PostgresArray::Encoded() const {
    std::string out;
    out.reserve(20 + elements_.size());
    AppendInt32(out, count_ == 0 ? 0 : 1);
    AppendInt32(out, hasNull_ ? 1 : 0);
    AppendInt32(out, elementType_);
    if (count_ != 0) {
        AppendInt32(out, static_cast<std::int64_t>(count_));
        AppendInt32(out, 1);
    }
    out += elements_;
    return out;
}

// Keeps values_ and types_ the same length, so index i of each describes the same parameter.
PostgresParams& PostgresParams::Add(unsigned type, std::string value) {
    values_.push_back(std::move(value));
    types_.push_back(type);
    return *this;
}

PostgresParams& PostgresParams::Int64(std::int64_t number) {
    std::string value;
    AppendBigEndian(value, static_cast<std::uint64_t>(number), 8);
    return Add(pg_type::kInt8, std::move(value));
}

// A binary bool is one byte, 1 or 0.
PostgresParams& PostgresParams::Bool(bool value) { return Add(pg_type::kBool, std::string(1, value ? '\1' : '\0')); }

PostgresParams& PostgresParams::Text(std::string_view text) { return Add(pg_type::kText, std::string(text)); }

PostgresParams& PostgresParams::Bytes(std::span<const std::uint8_t> bytes) {
    return Add(pg_type::kBytea, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

PostgresParams& PostgresParams::Array(const PostgresArray& array) { return Add(array.ArrayType(), array.Encoded()); }

// The pointers point into values_' strings, and a later Add that grows the vector can move that
// storage.
std::vector<const char*> PostgresParams::Values() const {
    std::vector<const char*> pointers;
    for (const std::string& value : values_) pointers.push_back(value.data());
    return pointers;
}

std::vector<int> PostgresParams::Lengths() const {
    std::vector<int> lengths;
    for (const std::string& value : values_) lengths.push_back(static_cast<int>(value.size()));
    return lengths;
}

}  // namespace pelorin
