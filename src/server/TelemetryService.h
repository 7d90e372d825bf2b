#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "server/ClientRateLimit.h"
#include "server/CommitQueue.h"
#include "server/FrameUpload.h"
#include "server/HttpServer.h"
#include "server/MissionReads.h"
#include "server/ServerMetrics.h"

namespace pelorin {

// The server's API: frames in from stations (the telemetry-forwarding form
// and the program's own JSON Lines batches), each answered after its
// commit; the mission out (MissionReads); the archive's health; the
// operators' metrics.
class TelemetryService {
public:
    struct Options {
        UploadRules rules;
        // Other stations' frames are kept too (never decoded).
        bool keepOtherFrames = false;
        // A public mirror: every POST is refused.
        bool readOnly = false;
        // Uploads a client address may send a second, and in a burst: a form
        // is one, a batch one whatever its frames. 0: no limit.
        double uploadsPerSecond = 50;
        double uploadBurst = 500;
    };
    // The server's clock, in ms since 1970; a test may set another.
    using Clock = std::function<std::int64_t()>;

    TelemetryService(CommitQueue& commits, MissionReads& reads, ServerMetrics& metrics, Options options, Clock now);

    HttpAnswer Answer(const HttpRequest& request);

private:
    HttpAnswer UploadForm(const HttpRequest& request);
    HttpAnswer UploadBatch(const HttpRequest& request);
    UploadRules RulesNow() const;
    HttpAnswer ArchiveTrouble(const ArchiveResult& result);

    CommitQueue& commits_;
    MissionReads& reads_;
    ServerMetrics& metrics_;
    const Options options_;
    ClientRateLimit rateLimit_;
    const Clock now_;
};

// The most frames one batch may hold.
inline constexpr std::size_t kMostBatchFrames = 10000;

}  // namespace pelorin
