#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "server/FrameUpload.h"

namespace pelorin {

// What the server counts for its operators, given as Prometheus text at
// GET /metrics: frames by fate, refusals by reason, rate-limited uploads,
// archive errors, and how long commits take. Safe from any thread.
class ServerMetrics {
public:
    enum class Fate { New, Known, NotKept };

    void CountFrame(Fate fate) { frames_[static_cast<std::size_t>(fate)] += 1; }
    void CountRefusal(UploadFault fault) { refusals_[static_cast<std::size_t>(fault)] += 1; }
    void CountRateLimited() { rateLimited_ += 1; }
    void CountArchiveError() { archiveErrors_ += 1; }
    void CountCommit(double seconds);

    // The exposition text; `openConnections` is the HTTP server's own count.
    std::string Text(unsigned openConnections) const;

private:
    static constexpr std::array<double, 8> kCommitBuckets{0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5};
    static constexpr std::size_t kFaults = static_cast<std::size_t>(UploadFault::OtherSatellite) + 1;

    std::array<std::atomic<std::int64_t>, 3> frames_{};
    std::array<std::atomic<std::int64_t>, kFaults> refusals_{};
    std::atomic<std::int64_t> rateLimited_{0};
    std::atomic<std::int64_t> archiveErrors_{0};
    std::array<std::atomic<std::int64_t>, kCommitBuckets.size()> commitsWithin_{};
    std::atomic<std::int64_t> commits_{0};
    std::atomic<std::int64_t> commitMicroseconds_{0};
};

// The fault's name as a label value: "not_hex", "frame_too_long", ...
const char* UploadFaultName(UploadFault fault);

}  // namespace pelorin
