#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// The type numbers of PostgreSQL's built-in types the archive binds.
namespace pg_type {
inline constexpr unsigned kBool = 16;
inline constexpr unsigned kBytea = 17;
inline constexpr unsigned kInt8 = 20;
inline constexpr unsigned kText = 25;
inline constexpr unsigned kTextArray = 1009;
inline constexpr unsigned kByteaArray = 1001;
inline constexpr unsigned kInt8Array = 1016;
}  // namespace pg_type

// A one-dimensional array parameter in PostgreSQL's binary form, so that a
// whole batch of values goes to the server as one bound value (for
// `= ANY($1)` and `unnest($1, ...)`), with no quoting of any kind.
class PostgresArray {
public:
    explicit PostgresArray(unsigned elementType) : elementType_(elementType) {}

    PostgresArray& Add(std::int64_t number);
    PostgresArray& Add(std::span<const std::uint8_t> bytes);
    PostgresArray& Add(std::string_view text);
    PostgresArray& AddNull();
    std::size_t Size() const { return count_; }

    unsigned ArrayType() const;
    // The whole array: header, dimension and the elements.
    std::string Encoded() const;

private:
    unsigned elementType_;
    std::size_t count_ = 0;
    bool hasNull_ = false;
    std::string elements_;
};

// The bound parameters of one statement, all in binary form, each with its
// type so that the SQL needs no casts.
class PostgresParams {
public:
    PostgresParams& Int64(std::int64_t number);
    PostgresParams& Bool(bool value);
    PostgresParams& Text(std::string_view text);
    PostgresParams& Bytes(std::span<const std::uint8_t> bytes);
    PostgresParams& Array(const PostgresArray& array);

    int Count() const { return static_cast<int>(values_.size()); }
    // Valid while the parameters live and are not added to.
    std::vector<const char*> Values() const;
    std::vector<int> Lengths() const;
    std::vector<int> Formats() const { return std::vector<int>(values_.size(), 1); }
    const unsigned* Types() const { return types_.data(); }

private:
    PostgresParams& Add(unsigned type, std::string value);

    std::vector<std::string> values_;
    std::vector<unsigned> types_;
};

// Big-endian bytes, PostgreSQL's binary form of integers.
void AppendBigEndian(std::string& out, std::uint64_t number, int bytes);
std::uint64_t ReadBigEndian(const char* bytes, int count);

}  // namespace pelorin
