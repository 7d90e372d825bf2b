#include "archive/ValueBlockCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "archive/ValueDictionary.h"

namespace pelorin {
namespace {

using Scheme = ValueBlockCodec::Scheme;

static_assert(std::endian::native == std::endian::little, "values are copied as the machine's own bits");

enum class Form : std::uint8_t { Offsets = 0, Differences = 1 };

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
// A number of up to 56 bits, shifted by up to 7, is read with one 8-byte load.
constexpr unsigned kMaxWidth = 56;
// Every whole number up to 2^53 is a double of its own; their differences
// then take at most 55 bits.
constexpr double kLargestWholeNumber = 9007199254740992.0;

std::uint64_t BitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

std::uint64_t ZigZag(std::int64_t number) {
    return static_cast<std::uint64_t>(number) << 1 ^ static_cast<std::uint64_t>(number >> 63);
}
std::int64_t UnZigZag(std::uint64_t zigzag) { return static_cast<std::int64_t>(zigzag >> 1 ^ (~(zigzag & 1) + 1)); }

std::size_t VarintSize(std::uint64_t number) {
    std::size_t size = 1;
    for (; number >= 0x80; number >>= 7) ++size;
    return size;
}

std::size_t PackedBytes(std::size_t count, unsigned width) { return (count * width + 7) / 8; }

void AppendVarint(std::vector<std::uint8_t>& blob, std::uint64_t number) {
    for (; number >= 0x80; number >>= 7) blob.push_back(static_cast<std::uint8_t>(number | 0x80));
    blob.push_back(static_cast<std::uint8_t>(number));
}

void AppendWord(std::vector<std::uint8_t>& blob, std::uint64_t word) {
    for (int byte = 0; byte < 8; ++byte) blob.push_back(static_cast<std::uint8_t>(word >> (8 * byte)));
}

std::vector<std::uint8_t> StartBlob(Scheme scheme, std::size_t count, std::size_t size) {
    std::vector<std::uint8_t> blob;
    blob.reserve(size);
    blob.push_back(static_cast<std::uint8_t>(scheme));
    AppendVarint(blob, count);
    return blob;
}

// Reads a blob front to back; every read checks what is left of it.
class BlobReader {
public:
    explicit BlobReader(std::span<const std::uint8_t> blob) : blob_(blob) {}

    std::size_t Left() const { return blob_.size() - position_; }
    bool AtEnd() const { return position_ == blob_.size(); }

    std::optional<std::span<const std::uint8_t>> Take(std::size_t size) {
        if (size > Left()) return std::nullopt;
        const auto taken = blob_.subspan(position_, size);
        position_ += size;
        return taken;
    }
    bool Byte(std::uint8_t& byte) {
        if (AtEnd()) return false;
        byte = blob_[position_++];
        return true;
    }
    bool Varint(std::uint64_t& number) {
        number = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            std::uint8_t byte = 0;
            if (!Byte(byte)) return false;
            // The tenth byte holds bit 63 only.
            if (shift == 63 && byte > 1) return false;
            number |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return true;
        }
        return false;
    }
    bool Signed(std::int64_t& number) {
        std::uint64_t zigzag = 0;
        if (!Varint(zigzag)) return false;
        number = UnZigZag(zigzag);
        return true;
    }

private:
    std::span<const std::uint8_t> blob_;
    std::size_t position_ = 0;
};

// How a sequence of whole numbers is stored: whichever form is smaller.
struct SequencePlan {
    Form form = Form::Offsets;
    // The base of the offsets, or the first number.
    std::int64_t start = 0;
    // The least difference (differences only).
    std::int64_t least = 0;
    unsigned width = 0;
    std::size_t bytes = 0;
};

// The numbers are at most 2^55 apart, so no difference overflows.
SequencePlan PlanSequence(std::span<const std::int64_t> numbers) {
    const auto [lowest, highest] = std::minmax_element(numbers.begin(), numbers.end());
    SequencePlan offsets{Form::Offsets, *lowest, 0,
                         static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(*highest - *lowest))), 0};
    offsets.bytes = 1 + VarintSize(ZigZag(offsets.start)) + 1 + PackedBytes(numbers.size(), offsets.width);
    if (numbers.size() < 2) return offsets;

    std::int64_t leastStep = numbers[1] - numbers[0];
    std::int64_t mostStep = leastStep;
    for (std::size_t i = 2; i < numbers.size(); ++i) {
        const std::int64_t step = numbers[i] - numbers[i - 1];
        leastStep = std::min(leastStep, step);
        mostStep = std::max(mostStep, step);
    }
    SequencePlan differences{Form::Differences, numbers[0], leastStep,
                             static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(mostStep - leastStep))), 0};
    differences.bytes = 1 + VarintSize(ZigZag(differences.start)) + VarintSize(ZigZag(leastStep)) + 1 +
                        PackedBytes(numbers.size() - 1, differences.width);
    return differences.bytes < offsets.bytes ? differences : offsets;
}

// Packs numbers of `width` bits from the lowest bit of each byte on.
class BitPacker {
public:
    BitPacker(std::vector<std::uint8_t>& blob, unsigned width) : blob_(blob), width_(width) {}
    ~BitPacker() {
        if (filled_ > 0) blob_.push_back(static_cast<std::uint8_t>(pending_));
    }
    BitPacker(const BitPacker&) = delete;
    BitPacker& operator=(const BitPacker&) = delete;

    void Put(std::uint64_t number) {
        if (width_ == 0) return;
        pending_ |= number << filled_;
        filled_ += width_;
        // Up to 7 bits wait, so a number of up to 56 bits still fits beside them.
        for (; filled_ >= 8; filled_ -= 8) {
            blob_.push_back(static_cast<std::uint8_t>(pending_));
            pending_ >>= 8;
        }
    }

private:
    std::vector<std::uint8_t>& blob_;
    unsigned width_;
    std::uint64_t pending_ = 0;
    unsigned filled_ = 0;
};

void AppendSequence(std::vector<std::uint8_t>& blob, std::span<const std::int64_t> numbers, const SequencePlan& plan) {
    blob.push_back(static_cast<std::uint8_t>(plan.form));
    AppendVarint(blob, ZigZag(plan.start));
    if (plan.form == Form::Differences) AppendVarint(blob, ZigZag(plan.least));
    blob.push_back(static_cast<std::uint8_t>(plan.width));
    BitPacker packer(blob, plan.width);
    if (plan.form == Form::Offsets) {
        for (const std::int64_t number : numbers) packer.Put(static_cast<std::uint64_t>(number - plan.start));
    } else {
        for (std::size_t i = 1; i < numbers.size(); ++i) {
            packer.Put(static_cast<std::uint64_t>(numbers[i] - numbers[i - 1] - plan.least));
        }
    }
}

// Calls store(i, number) for `count` numbers of `width` bits packed in
// `packed`, which holds exactly their bytes. Most are read with one 8-byte
// load each; the last few, whose load would pass the end, byte by byte.
template <typename Store>
void Unpack(std::span<const std::uint8_t> packed, std::size_t count, unsigned width, Store&& store) {
    if (width == 0) {
        for (std::size_t i = 0; i < count; ++i) store(i, 0);
        return;
    }
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    const std::size_t loadable = packed.size() < 8 ? 0 : std::min(count, (packed.size() - 8) * 8 / width + 1);
    std::size_t i = 0;
    for (; i < loadable; ++i) {
        const std::size_t bit = i * width;
        std::uint64_t word = 0;
        std::memcpy(&word, packed.data() + bit / 8, sizeof word);
        store(i, word >> (bit % 8) & mask);
    }
    for (; i < count; ++i) {
        const std::size_t bit = i * width;
        std::uint64_t word = 0;
        std::memcpy(&word, packed.data() + bit / 8, std::min<std::size_t>(sizeof word, packed.size() - bit / 8));
        store(i, word >> (bit % 8) & mask);
    }
}

// Reads an integer sequence of `count` >= 1 numbers, as unsigned numbers
// (sums wrap rather than overflow on a damaged blob).
template <typename Store>
bool ReadSequence(BlobReader& reader, std::size_t count, Store&& store) {
    std::uint8_t form = 0;
    std::uint8_t width = 0;
    std::int64_t start = 0;
    std::int64_t least = 0;
    if (!reader.Byte(form) || form > static_cast<std::uint8_t>(Form::Differences) || !reader.Signed(start)) return false;
    const bool differences = form == static_cast<std::uint8_t>(Form::Differences);
    if (differences && !reader.Signed(least)) return false;
    if (!reader.Byte(width) || width > kMaxWidth) return false;
    const std::size_t packedCount = differences ? count - 1 : count;
    const auto packed = reader.Take(PackedBytes(packedCount, width));
    if (!packed) return false;

    const auto base = static_cast<std::uint64_t>(start);
    if (!differences) {
        Unpack(*packed, count, width, [&](std::size_t i, std::uint64_t offset) { store(i, base + offset); });
        return true;
    }
    const auto leastStep = static_cast<std::uint64_t>(least);
    std::uint64_t previous = base;
    store(0, previous);
    Unpack(*packed, packedCount, width, [&](std::size_t i, std::uint64_t step) {
        previous += leastStep + step;
        store(i + 1, previous);
    });
    return true;
}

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

std::vector<std::uint8_t> EncodeIntegers(std::span<const std::int64_t> numbers, const SequencePlan& plan) {
    std::vector<std::uint8_t> blob = StartBlob(Scheme::Integers, numbers.size(), HeaderSize(numbers.size()) + plan.bytes);
    AppendSequence(blob, numbers, plan);
    return blob;
}

std::size_t DictionaryBytes(const ValueDictionary& dictionary, const SequencePlan& plan) {
    return VarintSize(dictionary.Entries().size()) + 8 * dictionary.Entries().size() + plan.bytes;
}

std::vector<std::uint8_t> EncodeDictionary(const ValueDictionary& dictionary, const SequencePlan& plan) {
    const std::size_t count = dictionary.Indexes().size();
    std::vector<std::uint8_t> blob = StartBlob(Scheme::Dictionary, count, HeaderSize(count) + DictionaryBytes(dictionary, plan));
    AppendVarint(blob, dictionary.Entries().size());
    for (const std::uint64_t bits : dictionary.Entries()) AppendWord(blob, bits);
    AppendSequence(blob, dictionary.Indexes(), plan);
    return blob;
}

bool DecodePlain(BlobReader& reader, std::uint64_t count, std::vector<double>& values) {
    if (count > reader.Left() / 8) return false;
    const auto bytes = reader.Take(count * 8);
    values.resize(count);
    if (count > 0) std::memcpy(values.data(), bytes->data(), bytes->size());
    return true;
}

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
    return ReadSequence(reader, count, [out](std::size_t i, std::uint64_t number) {
        out[i] = static_cast<double>(static_cast<std::int64_t>(number));
    });
}

bool DecodeDictionary(BlobReader& reader, std::size_t count, std::vector<double>& values) {
    std::uint64_t size = 0;
    if (!reader.Varint(size) || size == 0 || size > count) return false;
    const auto entries = reader.Take(size * 8);
    if (!entries) return false;
    values.resize(count);
    double* const out = values.data();
    const std::uint8_t* const entry = entries->data();
    bool outside = false;
    const bool read = ReadSequence(reader, count, [&](std::size_t i, std::uint64_t index) {
        // An index past the dictionary reads entry 0 and marks the blob damaged.
        outside |= index >= size;
        std::memcpy(out + i, entry + 8 * (index < size ? index : 0), sizeof(double));
    });
    return read && !outside;
}

}  // namespace

std::vector<std::uint8_t> ValueBlockCodec::Encode(std::span<const double> values) {
    if (values.empty() || values.size() > kMaxCompactCount) return EncodePlain(values);
    if (AllSameBits(values)) return EncodeSame(values);

    const std::size_t plainBytes = values.size_bytes();
    std::optional<std::vector<std::int64_t>> numbers = WholeNumbers(values);
    std::optional<SequencePlan> integers;
    if (numbers) integers = PlanSequence(*numbers);

    const std::size_t bestSoFar = integers ? std::min(integers->bytes, plainBytes) : plainBytes;
    // A dictionary whose entries alone take the best so far cannot win, whatever its indexes take.
    const std::optional<ValueDictionary> dictionary = ValueDictionary::Make(values, (bestSoFar - 1) / 8);
    std::optional<SequencePlan> indexes;
    if (dictionary) indexes = PlanSequence(dictionary->Indexes());

    const std::size_t dictionaryBytes = dictionary ? DictionaryBytes(*dictionary, *indexes) : plainBytes + 1;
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
    const bool compact = count >= 1 && count <= kMaxCompactCount;
    bool read = false;
    switch (static_cast<Scheme>(scheme)) {
        case Scheme::Plain: read = DecodePlain(reader, count, values); break;
        case Scheme::Same: read = compact && DecodeSame(reader, count, values); break;
        case Scheme::Integers: read = compact && DecodeIntegers(reader, count, values); break;
        case Scheme::Dictionary: read = compact && DecodeDictionary(reader, count, values); break;
    }
    if (read && reader.AtEnd()) return true;
    values.clear();
    return false;
}

}  // namespace pelorin
