#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "telemetry/KissFraming.h"

namespace pelorin {

// The first byte in [begin, end) that is a FEND or a FESC, or
// `end`. One pass over the bytes, however many frames and escapes: the
// whole-buffer scan that keeps a capture's reading close to the disk's speed.
inline const std::uint8_t* FindFendOrFescPortable(const std::uint8_t* begin, const std::uint8_t* end) {
    for (; begin < end; ++begin) {
        if (*begin == kKissFend || *begin == kKissFesc) return begin;
    }
    return end;
}

// The same, where the bytes up to `readable` (at or past `end`) may be
// looked at: a short scan near the start of a frame then still takes one
// 16-byte step instead of a byte at a time.
inline const std::uint8_t* FindFendOrFesc(const std::uint8_t* begin, const std::uint8_t* end,
                                          [[maybe_unused]] const std::uint8_t* readable) {
#if defined(__SSE2__)
    const __m128i fend = _mm_set1_epi8(static_cast<char>(kKissFend));
    const __m128i fesc = _mm_set1_epi8(static_cast<char>(kKissFesc));
    while (begin < end && readable - begin >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, fend), _mm_cmpeq_epi8(bytes, fesc))));
        const auto left = end - begin;
        if (left < 16) mask &= (1u << left) - 1;
        if (mask != 0) return begin + __builtin_ctz(mask);
        if (left <= 16) return end;
        begin += 16;
    }
#endif
    return FindFendOrFescPortable(begin, end);
}

inline const std::uint8_t* FindFendOrFesc(const std::uint8_t* begin, const std::uint8_t* end) {
    return FindFendOrFesc(begin, end, end);
}

}  // namespace pelorin
