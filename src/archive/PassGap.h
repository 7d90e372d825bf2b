#pragma once

#include <cstdint>

namespace pelorin {

// The one rule of what a pass is: records belong to one pass while each
// follows the one before it by no more than the pass gap; a longer gap
// starts a new pass (one of exactly the pass gap does not).
inline constexpr std::int64_t kDefaultPassGapMs = 10 * 60 * 1000;

// True where a record at `nextMs` starts a new pass after one at `previousMs`.
constexpr bool StartsNewPass(std::int64_t previousMs, std::int64_t nextMs, std::int64_t gapMs) {
    return nextMs - previousMs > gapMs;
}

}  // namespace pelorin
