#pragma once

#include <filesystem>
#include <string>

namespace pelorin::bench {

// Where the benchmarks keep the captures they make, and the packet log.
std::filesystem::path BenchFolder();

// A capture of time-stamped telemetry frames with pseudo-random payloads,
// each followed by a frame of another station when asked; returns its path.
std::string WriteTelemetryCapture(const std::string& name, int records, bool foreignFrameAfterEach);

// About the given number of bytes of other stations' frames of 100 to 300
// bytes; returns its path.
std::string WriteForeignCapture(const std::string& name, std::size_t bytes);

}  // namespace pelorin::bench
