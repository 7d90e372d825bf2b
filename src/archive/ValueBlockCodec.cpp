/*
 * Packs a span of doubles into a blob made of a scheme byte, a varint count, and a body in one of
 * four schemes. Plain holds the raw bits, Same holds one repeated value, Integers holds whole
 * numbers through IntegerSequence, and Dictionary holds the distinct values with an index per
 * value. Encode picks the smallest body. Decode reads the header, dispatches on the scheme, and
 * accepts the blob only when the body is consumed exactly.
 */
#include "archive/ValueBlockCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "archive/BlobReader.h"
#include "archive/IntegerSequence.h"
#include "archive/ValueDictionary.h"

namespace pelorin {
namespace {

using Scheme = ValueBlockCodec::Scheme;

// Values are copied as raw bytes, so the blob is little-endian only because the machine is; this
// assertion makes any other machine fail the build.
static_assert(std::endian::native == std::endian::little, "values are copied as the machine's own bits");

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
// Every whole number up to 2^53 is a double of its own; their differences
// then take at most 55 bits.
constexpr double kLargestWholeNumber = 9007199254740992.0;

std::uint64_t BitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

void AppendWord(std::vector<std::uint8_t>& blob, std::uint64_t word) {
    for (int byte = 0; byte < 8; ++byte) blob.push_back(static_cast<std::uint8_t>(word >> (8 * byte)));
}

// Reserves the final size up front; `size` must include the header that is written here.
std::vector<std::uint8_t> StartBlob(Scheme scheme, std::size_t count, std::size_t size) {
    std::vector<std::uint8_t> blob;
    blob.reserve(size);
    blob.push_back(static_cast<std::uint8_t>(scheme));
    AppendVarint(blob, count);
    return blob;
}

// Compares bits rather than values, so 0.0 and -0.0 differ while identical NaNs match. Needs a
// non-empty span, which Encode ensures first.
bool AllSameBits(std::span<const double> values) {
    const std::uint64_t first = BitsOf(values.front());
    return std::all_of(values.begin(), values.end(), [first](double value) { return BitsOf(value) == first; });
}

bool IsWholeNumber(double value) {
    // -0.0 would come back as 0.0; NaN fails the comparisons.
    return value >= -kLargestWholeNumber && value <= kLargestWholeNumber &&
           static_cast<double>(static_cast<std::int64_t>(value)) == value && BitsOf(value) != kSignBit;
}

std::optional<std::vector<std::int64_t>> WholeNumbers(std::span<const double> values) {
    if (!std::all_of(values.begin(), values.end(), IsWholeNumber)) return std::nullopt;
    std::vector<std::int64_t> numbers(values.size());
    std::transform(values.begin(), values.end(), numbers.begin(),
                   [](double value) { return static_cast<std::int64_t>(value); });
    return numbers;
}

// One scheme byte plus the varint count, as StartBlob writes them.
std::size_t HeaderSize(std::size_t count) { return 1 + VarintSize(count); }

std::vector<std::uint8_t> EncodePlain(std::span<const double> values) {
    std::vector<std::uint8_t> blob = StartBlob(Scheme::Plain, values.size(), HeaderSize(values.size()) + values.size_bytes());
    const std::size_t header = blob.size();
    blob.resize(header + values.size_bytes());
    if (!values.empty()) std::memcpy(blob.data() + header, values.data(), values.size_bytes());
    return blob;
}

std::vector<std::uint8_t> EncodeSame(std::span<const double> values) {
    std::vector<std::uint8_t> blob = StartBlob(Scheme::Same, values.size(), HeaderSize(values.size()) + 8);
    AppendWord(blob, BitsOf(values.front()));
    return blob;
}

std::vector<std::uint8_t> EncodeIntegers(std::span<const std::int64_t> numbers, const IntegerSequence::Plan& plan) {
    std::vector<std::uint8_t> blob = StartBlob(Scheme::Integers, numbers.size(), HeaderSize(numbers.size()) + plan.bytes);
    IntegerSequence::Append(blob, numbers, plan);
    return blob;
}

std::size_t DictionaryBytes(const ValueDictionary& dictionary, const IntegerSequence::Plan& plan) {
    return VarintSize(dictionary.Entries().size()) + 8 * dictionary.Entries().size() + plan.bytes;
}

std::vector<std::uint8_t> EncodeDictionary(const ValueDictionary& dictionary, const IntegerSequence::Plan& plan) {
    const std::size_t count = dictionary.Indexes().size();
    std::vector<std::uint8_t> blob = StartBlob(Scheme::Dictionary, count, HeaderSize(count) + DictionaryBytes(dictionary, plan));
    AppendVarint(blob, dictionary.Entries().size());
    for (const std::uint64_t bits : dictionary.Entries()) AppendWord(blob, bits);
    IntegerSequence::Append(blob, dictionary.Indexes(), plan);
    return blob;
}

bool DecodePlain(BlobReader& reader, std::uint64_t count, std::vector<double>& values) {
    // Dividing Left() rather than multiplying `count` cannot overflow for a huge count; past this
    // check the Take always succeeds.
    if (count > reader.Left() / 8) return false;
    const auto bytes = reader.Take(count * 8);
    values.resize(count);
    if (count > 0) std::memcpy(values.data(), bytes->data(), bytes->size());
    return true;
}

// Reads exactly one 8-byte value; the caller has already limited `count` to the compact range.
bool DecodeSame(BlobReader& reader, std::size_t count, std::vector<double>& values) {
    const auto bytes = reader.Take(8);
    if (!bytes) return false;
    double value = 0;
    std::memcpy(&value, bytes->data(), sizeof value);
    values.assign(count, value);
    return true;
}

bool DecodeIntegers(BlobReader& reader, std::size_t count, std::vector<double>& values) {
    values.resize(count);
    double* const out = values.data();
    return IntegerSequence::Read(reader, count, [out](std::size_t i, std::uint64_t number) {
        // Going back through int64 restores negative numbers from the unsigned words.
        out[i] = static_cast<double>(static_cast<std::int64_t>(number));
    });
}

bool DecodeDictionary(BlobReader& reader, std::size_t count, std::vector<double>& values) {
    std::uint64_t size = 0;
    // A dictionary needs at least one entry and never more entries than values, which also keeps
    // size·8 small.
    if (!reader.Varint(size) || size == 0 || size > count) return false;
    const auto entries = reader.Take(size * 8);
    if (!entries) return false;
    values.resize(count);
    double* const out = values.data();
    const std::uint8_t* const entry = entries->data();
    bool outside = false;
    const bool read = IntegerSequence::Read(reader, count, [&](std::size_t i, std::uint64_t index) {
        // An index past the dictionary reads entry 0 and marks the blob damaged.
        outside |= index >= size;
        // An out-of-range index reads entry 0, so a damaged index never reads past the entries.
        std::memcpy(out + i, entry + 8 * (index < size ? index : 0), sizeof(double));
    });
    return read && !outside;
}

}  // namespace

std::vector<std::uint8_t> ValueBlockCodec::Encode(std::span<const double> values) {
    // Empty spans and counts over kMaxCompactCount are always Plain; Decode rejects the other
    // schemes for such counts.
    if (values.empty() || values.size() > kMaxCompactCount) return EncodePlain(values);
    if (AllSameBits(values)) return EncodeSame(values);

    const std::size_t plainBytes = values.size_bytes();
    std::optional<std::vector<std::int64_t>> numbers = WholeNumbers(values);
    std::optional<IntegerSequence::Plan> integers;
    if (numbers) integers = IntegerSequence::Choose(*numbers);

    // Sizes compared here are bodies only, since every scheme writes the same header.
    const std::size_t bestSoFar = integers ? std::min(integers->bytes, plainBytes) : plainBytes;
    // A dictionary whose entries alone take the best so far cannot win, whatever its indexes take.
    const std::optional<ValueDictionary> dictionary = ValueDictionary::Make(values, (bestSoFar - 1) / 8);
    std::optional<IntegerSequence::Plan> indexes;
    if (dictionary) indexes = IntegerSequence::Choose(dictionary->Indexes());

    // Without a dictionary, plainBytes + 1 makes sure it loses both comparisons below.
    const std::size_t dictionaryBytes = dictionary ? DictionaryBytes(*dictionary, *indexes) : plainBytes + 1;
    // Integers win ties; Dictionary must be strictly smaller than Plain; otherwise Plain is used.
    if (integers && integers->bytes <= std::min(plainBytes, dictionaryBytes)) return EncodeIntegers(*numbers, *integers);
    if (dictionaryBytes < plainBytes) return EncodeDictionary(*dictionary, *indexes);
    return EncodePlain(values);
}

bool ValueBlockCodec::Decode(std::span<const std::uint8_t> blob, std::vector<double>& values) {
    values.clear();
    BlobReader reader(blob);
    std::uint8_t scheme = 0;
    std::uint64_t count = 0;
    if (!reader.Byte(scheme) || !reader.Varint(count)) return false;
    // The compact schemes are valid only for 1 to kMaxCompactCount values, the counts for which
    // Encode writes them.
    const bool compact = count >= 1 && count <= kMaxCompactCount;
    bool read = false;
    // A scheme byte matching no case leaves `read` false.
    switch (static_cast<Scheme>(scheme)) {
        case Scheme::Plain: read = DecodePlain(reader, count, values); break;
        case Scheme::Same: read = compact && DecodeSame(reader, count, values); break;
        case Scheme::Integers: read = compact && DecodeIntegers(reader, count, values); break;
        case Scheme::Dictionary: read = compact && DecodeDictionary(reader, count, values); break;
    }
    // Trailing bytes reject the blob, and `values` is cleared on any failure, so a partial decode
    // is never returned.
    if (read && reader.AtEnd()) return true;
    values.clear();
    return false;
}

}  // namespace pelorin
