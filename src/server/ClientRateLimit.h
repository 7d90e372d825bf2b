#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pelorin {

// A token bucket a client address: `perSecond` tokens come back each
// second up to `burst`. A station that sends faster is told when to come
// back, and one client never slows the others.
class ClientRateLimit {
public:
    ClientRateLimit(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

    // Takes a token for `client` at `nowMs`; nothing where one was there, else
    // the whole seconds until one is (for Retry-After). A rate of 0 takes all.
    std::optional<int> Take(const std::string& client, std::int64_t nowMs);

private:
    struct Bucket {
        double tokens = 0;
        std::int64_t lastMs = 0;
    };
    // Buckets that have filled up again are forgotten once there are this
    // many, so that many addresses never hold the server's memory.
    static constexpr std::size_t kMostRemembered = 10000;

    void ForgetFullBuckets(std::int64_t nowMs);

    const double perSecond_;
    const double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace pelorin
