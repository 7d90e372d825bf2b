#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "telemetry/ChannelTable.h"

namespace pelorin {

// One decoded telemetry frame.
struct TelemetryRecord {
    // The time stamp in force when the frame was decoded, normally
    // "YYYY-MM-DD HH:MM:SS"; empty when the capture had none yet.
    std::string Timestamp;
    std::array<double, kChannelCount> Values{};
    // Where the frame came from: the capture's file name, or the stations
    // of a network export that uploaded it, separated by "; ".
    std::string Source;
    // How many stations of a network export uploaded the frame; 0 where the
    // input names none.
    std::int32_t Stations = 0;
};

}  // namespace pelorin
