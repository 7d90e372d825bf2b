/*
 * Splits a finite time range into equal-width buckets held as doubles, and folds each record, in
 * whatever order it comes, into the bucket its time falls in, widening that bucket's times and
 * value bounds.
 */
#include "archive/MinMaxBuckets.h"

#include <algorithm>
#include <cmath>

namespace pelorin {

// The width counts the range inclusively: from 0 to 999 with 10 buckets gives width 100, so time
// 999 lands in bucket 9; a count of 0 divides by 1 and leaves no buckets.
MinMaxBuckets::MinMaxBuckets(TimeRange range, std::size_t count)
    : from_(static_cast<double>(range.fromMs)),
      width_((static_cast<double>(range.toMs) - from_ + 1) / static_cast<double>(std::max<std::size_t>(count, 1))),
      buckets_(count) {}

std::size_t MinMaxBuckets::IndexOf(std::int64_t timeMs) const {
    const double at = (static_cast<double>(timeMs) - from_) / width_;
    // Times before the range clamp to the first bucket, times after it to the last.
    return at <= 0 ? 0 : std::min(static_cast<std::size_t>(at), buckets_.size() - 1);
}

void MinMaxBuckets::Add(std::span<const std::int64_t> timesMs, std::span<const double> values) {
    if (buckets_.empty()) return;
    for (std::size_t i = 0; i < timesMs.size(); ++i) {
        ChannelBucket& bucket = buckets_[IndexOf(timesMs[i])];
        const std::int64_t time = timesMs[i];
        if (bucket.count == 0) {
            bucket.firstMs = bucket.lastMs = time;
        } else {
            bucket.firstMs = std::min(bucket.firstMs, time);
            bucket.lastMs = std::max(bucket.lastMs, time);
        }
        ++bucket.count;
        const double value = values[i];
        // A NaN bound means no real value yet, so the first real value replaces it; a NaN value
        // compares false both ways and changes neither bound.
        if (value < bucket.min || std::isnan(bucket.min)) bucket.min = value;
        if (value > bucket.max || std::isnan(bucket.max)) bucket.max = value;
    }
}

}  // namespace pelorin
