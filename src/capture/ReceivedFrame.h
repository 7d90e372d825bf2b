#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace pelorin {

// How a frame came in, which tells which frames are telemetry and how the
// dump shows them.
enum class FrameForm {
    // Cut from a KISS stream: telemetry by its source call sign "PELOR";
    // dumped as every byte with a trailing space.
    Kiss,
    // A server-log line whose hex text began with the telemetry header.
    ServerLogTelemetry,
    // Any other server-log line.
    ServerLogOther,
    // A frame of a network export or of hex lines, handed on with a command
    // byte 0 before it: telemetry by its source call sign, as in a capture.
    // Its stamp, also an empty one for a frame without a time, replaces the
    // one in force.
    Network,
};

// A reception time that an input did not give.
inline constexpr std::int64_t kNoReceptionTime = std::numeric_limits<std::int64_t>::min();

// One station's upload of a frame of a network export: who (empty where the
// export names no one), when it heard the frame, and the export it came in.
struct StationReception {
    std::string_view station;
    // Microseconds since 1970 in UTC, or kNoReceptionTime.
    std::int64_t receivedAt = kNoReceptionTime;
    std::string_view fileName;
};

// One frame as a reader hands it to the dispatcher.
struct ReceivedFrame {
    // The frame from its command byte on (0 for data, 9 for a time stamp),
    // escapes undone; possibly only its first bytes.
    std::span<const std::uint8_t> bytes;
    // The length of the whole frame.
    std::size_t length = 0;
    // The reception time that comes with the frame, where the input has one
    // per frame; null where time-stamp frames of the stream set it.
    std::optional<std::string_view> timestamp;
    FrameForm form = FrameForm::Kiss;
    // The stations that uploaded a frame of a network export, each once with
    // its own reception, the one that heard it first first; a list, never
    // joined, as a name may hold any text.
    std::span<const StationReception> stations{};
    // The record's source where no station is named: empty for the name of
    // the file being read.
    std::string_view source{};
};

}  // namespace pelorin
