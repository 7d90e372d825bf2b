#pragma once

#include <array>
#include <string>

#include "telemetry/ChannelTable.h"

namespace pelorin {

// One decoded telemetry frame.
struct TelemetryRecord {
    // The time stamp in force when the frame was decoded, normally
    // "YYYY-MM-DD HH:MM:SS"; empty when the capture had none yet.
    std::string Timestamp;
    std::array<double, kChannelCount> Values{};
};

}  // namespace pelorin
