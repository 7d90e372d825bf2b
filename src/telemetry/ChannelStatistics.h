#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "telemetry/RecordStore.h"

namespace pelorin {

struct ChannelStatistics {
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// Minimum, maximum and mean of a channel over the records first to last
// (clamped to the store); nothing when no record lies in that range.
std::optional<ChannelStatistics> ComputeChannelStatistics(const RecordStore& store, std::size_t channel,
                                                          std::int32_t first, std::int32_t last);

}  // namespace pelorin
