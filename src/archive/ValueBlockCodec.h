#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelorin {

// One channel's values of a block, stored small. Most channels are 8- or
// 16-bit fields of the frame through a fixed calibration, so a block holds
// few distinct values, or whole numbers that change by a count or two from
// record to record; each block takes whichever scheme below is smallest for
// it. Values read back bit for bit as they were given: NaN payloads, -0.0,
// infinities and denormals included.
//
// The blob, so that another tool can read it:
//
//   byte 0   the scheme (Scheme below); a new scheme takes a new number
//   varint   n, the number of values
//   body     as the scheme says, ending where the blob ends (a byte more or
//            less is damage)
//
//   Plain       n x 8 bytes: each value's IEEE 754 bits, little-endian.
//   Same        8 bytes: the bits all n values have (n >= 1).
//   Integers    every value a whole number from -2^53 to 2^53 (never -0.0),
//               as the number it is converted to a double: an integer
//               sequence of the n numbers.
//   Dictionary  varint d, then d x 8 bytes: the distinct bit patterns,
//               little-endian, in ascending order of their value (NaNs
//               sorted by bits, negative ones first, positive ones last;
//               a reader needs no order); then an integer sequence of n
//               indexes, each below d. Sorted, a value that drifts gives
//               indexes that drift too, and they pack into a few bits a
//               value.
//
//   varint      7 bits a byte, the lowest first, the top bit set on every
//               byte but the last (at most 10 bytes).
//   zigzag      a signed number s as the varint of (s << 1) ^ (s >> 63).
//
//   An integer sequence of n numbers (n >= 1) packs m numbers: the n
//   numbers themselves (form 0, offsets), or each but the first minus the
//   one before (form 1, differences; m = n - 1). Each packed number is
//   stored as its distance from a base in w bits; the few that do not fit
//   (a jump between passes) are kept aside as exceptions:
//     byte     the form
//     zigzag   the first number (differences only)
//     zigzag   the base
//     byte     w, 0 to 56
//     varint   e, the number of exceptions (at most m)
//     e times  varint  the places skipped since the last exception (or the start)
//              zigzag  the packed number at that place minus the base
//     then the m numbers of w bits, each packed number minus the base (0
//     at an exception's place), one after the other from bit 0 (the
//     lowest) of the first byte on; the last byte filled up with zero
//     bits. With w = 0 they take no bytes at all.
//
// Sums wrap modulo 2^64 as a damaged blob may make them.
class ValueBlockCodec {
public:
    // The schemes' numbers, as stored in byte 0.
    enum class Scheme : std::uint8_t {
        Plain = 0,
        Same = 1,
        Integers = 2,
        Dictionary = 3,
    };

    // The most values a scheme other than Plain holds. Those schemes can
    // take less than a bit a value, so a damaged count must not make the
    // reader allocate more than this; a longer span is stored plain.
    static constexpr std::size_t kMaxCompactCount = 1 << 16;

    static std::vector<std::uint8_t> Encode(std::span<const double> values);
    // False for a damaged blob: `values` then holds nothing of use.
    static bool Decode(std::span<const std::uint8_t> blob, std::vector<double>& values);
};

}  // namespace pelorin
