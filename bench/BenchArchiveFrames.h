#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/ArchiveTypes.h"

namespace pelorin::bench {

// The first frame's reception time of ArchiveFrames, in ms since 1970.
inline constexpr std::int64_t kArchiveFramesStartMs = 1'780'000'000'000;

// Frames `first` to `first + count`: distinct 111-byte telemetry frames,
// pseudo-random, decoded as a load decodes them, a second apart, each
// received once by one of three stations from a capture file.
std::vector<ArchiveFrame> ArchiveFrames(std::size_t first, std::size_t count);

}  // namespace pelorin::bench
