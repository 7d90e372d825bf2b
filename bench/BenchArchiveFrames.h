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

// The same frames' shape, but with payloads as a satellite's housekeeping
// sends them: temperatures, voltages, currents and attitude fields step by
// a count or two from one frame to the next, the packet number counts up,
// flags and modes rarely change. Frame n is the same whatever call makes
// it; every run of kDriftingRunLength frames starts from values of its own,
// as after a gap between passes.
std::vector<ArchiveFrame> DriftingArchiveFrames(std::size_t first, std::size_t count);

inline constexpr std::size_t kDriftingRunLength = 4096;

}  // namespace pelorin::bench
