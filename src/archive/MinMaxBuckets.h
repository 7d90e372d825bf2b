#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// A bucket of a chart's level of detail: how many records fell in it, the
// earliest and latest of their times and the least and greatest of their
// values. Without records (count 0), or with NaN values only, its least and
// greatest are NaN.
struct ChannelBucket {
    std::int64_t firstMs = 0;
    std::int64_t lastMs = 0;
    std::int64_t count = 0;
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
};

// The one min/max reducer of the archive: one channel's records, taken in
// any order, reduced to buckets of equal time over a finite range. A NaN
// value is counted but stays out of the least and greatest, as the chart's
// statistics leave it out.
class MinMaxBuckets {
public:
    MinMaxBuckets(TimeRange range, std::size_t count);

    // Records of the range, as ScanChannel gives them.
    void Add(std::span<const std::int64_t> timesMs, std::span<const double> values);

    const std::vector<ChannelBucket>& Buckets() const { return buckets_; }
    std::vector<ChannelBucket> TakeBuckets() { return std::move(buckets_); }

private:
    std::size_t IndexOf(std::int64_t timeMs) const;

    // In floating point: a range of the whole mission overflows no integer then.
    double from_;
    double width_;
    std::vector<ChannelBucket> buckets_;
};

}  // namespace pelorin
