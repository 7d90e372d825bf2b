/*
 * Keeps one token bucket per client in a map under a mutex, refilling each bucket from the time
 * since its last take rather than on a timer.
 */
#include "server/ClientRateLimit.h"

#include <algorithm>
#include <cmath>

namespace pelorin {

std::optional<int> ClientRateLimit::Take(const std::string& client, std::int64_t nowMs) {
    if (perSecond_ <= 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= kMostRemembered && !buckets_.contains(client)) ForgetFullBuckets(nowMs);
    auto [place, isNew] = buckets_.try_emplace(client, Bucket{burst_, nowMs});
    Bucket& bucket = place->second;
    const double elapsed = static_cast<double>(std::max<std::int64_t>(0, nowMs - bucket.lastMs)) / 1000.0;
    bucket.tokens = std::min(burst_, bucket.tokens + elapsed * perSecond_);
    bucket.lastMs = nowMs;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return std::nullopt;
    }
    // With perSecond 2 and 0.3 tokens left, ceil(0.7 / 2) gives 1 second until the next token.
    return std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) / perSecond_)));
}

void ClientRateLimit::ForgetFullBuckets(std::int64_t nowMs) {
    std::erase_if(buckets_, [&](const auto& entry) {
        // A bucket that would be full by now behaves as a new one would, so forgetting it changes
        // no later answer.
        const double elapsed = static_cast<double>(nowMs - entry.second.lastMs) / 1000.0;
        return entry.second.tokens + elapsed * perSecond_ >= burst_;
    });
}

}  // namespace pelorin
