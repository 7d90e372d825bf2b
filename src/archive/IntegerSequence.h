#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "archive/BlobReader.h"

namespace pelorin {

// Whole numbers packed in a few bits each, for the archive's value blocks
// (the layout is told with theirs, in ValueBlockCodec.h): the numbers
// themselves or their differences, each as its distance from a base, the
// few that do not fit the width (a jump between passes) kept aside as
// exceptions.
class IntegerSequence {
public:
    enum class Form : std::uint8_t { Offsets = 0, Differences = 1 };
    // A number of up to 56 bits, shifted by up to 7, is read with one
    // 8-byte load.
    static constexpr unsigned kMaxWidth = 56;
    // The most numbers the encoder keeps aside: more would mean the block
    // does not drift but jumps, and a wider width suits it better.
    static constexpr std::size_t kMaxExceptions = 16;

    struct Plan {
        Form form = Form::Offsets;
        std::int64_t first = 0;
        std::int64_t base = 0;
        unsigned width = 0;
        // The places, among the packed numbers, of those kept aside.
        std::vector<std::size_t> exceptions;
        // The whole sequence's bytes.
        std::size_t bytes = 0;
    };

    // The smaller form for `numbers` (at least one), at most 2^55 apart.
    static Plan Choose(std::span<const std::int64_t> numbers);
    static void Append(std::vector<std::uint8_t>& blob, std::span<const std::int64_t> numbers, const Plan& plan);

    // Reads a sequence of `count` >= 1 numbers, calling store(i, number)
    // for each, as unsigned numbers: on a damaged blob the sums wrap
    // rather than overflow. False, before storing anything, when the
    // sequence's head, exceptions or length are damaged.
    template <typename Store>
    static bool Read(BlobReader& reader, std::size_t count, Store&& store);

private:
    static constexpr std::size_t kNoPlace = std::numeric_limits<std::size_t>::max();

    static std::size_t PackedBytes(std::size_t count, unsigned width) { return (count * width + 7) / 8; }

    // The exceptions of a sequence, one after the other.
    class Exceptions {
    public:
        Exceptions(BlobReader reader, std::uint64_t count, std::size_t packedCount)
            : reader_(reader), left_(count), packedCount_(packedCount) {}
        // Reads the next one; false where it is damaged or past the end.
        bool Next() {
            if (left_ == 0) {
                place_ = kNoPlace;
                return true;
            }
            --left_;
            std::uint64_t gap = 0;
            const std::size_t from = place_ == kNoPlace ? 0 : place_ + 1;
            if (!reader_.Varint(gap) || !reader_.Signed(number_) || gap >= packedCount_ - std::min(from, packedCount_)) {
                return false;
            }
            place_ = from + gap;
            return true;
        }
        std::size_t Place() const { return place_; }
        std::int64_t Number() const { return number_; }
        const BlobReader& Reader() const { return reader_; }

    private:
        BlobReader reader_;
        std::uint64_t left_;
        std::size_t packedCount_;
        std::size_t place_ = kNoPlace;
        std::int64_t number_ = 0;
    };

    template <typename Store>
    static void Unpack(std::span<const std::uint8_t> packed, std::size_t count, unsigned width, Store&& store);
};

// Calls store(i, number) for `count` numbers of `width` bits packed in
// `packed`, which holds exactly their bytes. Most are read with one 8-byte
// load each; the last few, whose load would pass the end, byte by byte.
template <typename Store>
void IntegerSequence::Unpack(std::span<const std::uint8_t> packed, std::size_t count, unsigned width, Store&& store) {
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

template <typename Store>
bool IntegerSequence::Read(BlobReader& reader, std::size_t count, Store&& store) {
    std::uint8_t form = 0;
    std::uint8_t width = 0;
    std::int64_t first = 0;
    std::int64_t base = 0;
    std::uint64_t exceptionCount = 0;
    if (count == 0 || !reader.Byte(form) || form > static_cast<std::uint8_t>(Form::Differences)) return false;
    const bool differences = form == static_cast<std::uint8_t>(Form::Differences);
    if (differences && !reader.Signed(first)) return false;
    if (!reader.Signed(base) || !reader.Byte(width) || width > kMaxWidth || !reader.Varint(exceptionCount)) return false;
    const std::size_t packedCount = differences ? count - 1 : count;
    if (exceptionCount > packedCount) return false;

    // Read once to the end before any number is stored, so that damage is
    // found first; read again beside the packed numbers.
    const Exceptions exceptionsStart(reader, exceptionCount, packedCount);
    Exceptions check = exceptionsStart;
    do {
        if (!check.Next()) return false;
    } while (check.Place() != kNoPlace);
    reader = check.Reader();
    const auto packed = reader.Take(PackedBytes(packedCount, width));
    if (!packed) return false;

    Exceptions exceptions = exceptionsStart;
    exceptions.Next();
    std::size_t nextException = exceptions.Place();
    const auto unsignedBase = static_cast<std::uint64_t>(base);
    const auto numberAt = [&](std::size_t i, std::uint64_t offset) {
        if (i == nextException) [[unlikely]] {
            offset = static_cast<std::uint64_t>(exceptions.Number());
            exceptions.Next();
            nextException = exceptions.Place();
        }
        return unsignedBase + offset;
    };
    if (!differences) {
        Unpack(*packed, count, width, [&](std::size_t i, std::uint64_t offset) { store(i, numberAt(i, offset)); });
        return true;
    }
    std::uint64_t previous = static_cast<std::uint64_t>(first);
    store(0, previous);
    Unpack(*packed, packedCount, width, [&](std::size_t i, std::uint64_t offset) {
        previous += numberAt(i, offset);
        store(i + 1, previous);
    });
    return true;
}

}  // namespace pelorin
