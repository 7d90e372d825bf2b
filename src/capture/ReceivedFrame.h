#pragma once

#include <cstddef>
#include <cstdint>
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
    // The stations that uploaded a frame of a network export; empty for the
    // capture's file name.
    std::string_view source{};
    std::int32_t stations = 0;
};

}  // namespace pelorin
