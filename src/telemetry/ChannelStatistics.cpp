/*
 * Scans one channel over a range of store positions, counted from 1 and clamped to the store, in
 * one pass for minimum, maximum and mean.
 */
#include "telemetry/ChannelStatistics.h"

#include <algorithm>

namespace pelorin {

std::optional<ChannelStatistics> ComputeChannelStatistics(const RecordStore& store, std::size_t channel,
                                                          std::int32_t first, std::int32_t last) {
    // With 200 records, first 0 and last 1000 become 1 and 200.
    first = std::max(first, 1);
    last = std::min(last, store.RecordCount());
    if (first > last || channel >= kChannelCount) return std::nullopt;
    // Minimum and maximum start at the first value; the mean is set after the loop.
    ChannelStatistics statistics{store.At(first).Values[channel], store.At(first).Values[channel], 0, first, last};
    double sum = 0;
    for (std::int32_t position = first; position <= last; ++position) {
        const double value = store.At(position).Values[channel];
        statistics.minimum = std::min(statistics.minimum, value);
        statistics.maximum = std::max(statistics.maximum, value);
        sum += value;
    }
    statistics.mean = sum / (last - first + 1);
    return statistics;
}

}  // namespace pelorin
