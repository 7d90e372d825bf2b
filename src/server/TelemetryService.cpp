/*
 * Routes each HTTP request to its answer. Uploads (the form at /api/telemetry and JSON Lines
 * batches at /api/frames) first pass a read-only check, a POST check and a per-client rate limit;
 * then they are parsed against the rules of the moment and handed to the commit queue. Health,
 * passes and channel reads go to MissionReads, and /metrics to ServerMetrics. Stored frames are
 * answered after CommitQueue::Add returns: "new" or "known", or 503 when the archive fails. Every
 * refusal is a JSON object with an "error" text, and the metrics count each frame's fate.
 */
#include "server/TelemetryService.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace pelorin {
namespace {

using Json = nlohmann::json;

HttpAnswer JsonAnswer(int status, const Json& body) {
    // Compact one-line JSON ending in a newline; invalid UTF-8 in a string (such as a client's
    // bytes echoed in an error) is replaced instead of making dump throw.
    return {status, "application/json", body.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", {}};
}

HttpAnswer Refusal(int status, const std::string& words) { return JsonAnswer(status, {{"error", words}}); }

// A satellite mismatch is 422 (well formed, but not kept here); every other fault is 400.
int StatusOf(UploadFault fault) { return fault == UploadFault::OtherSatellite ? 422 : 400; }


// Exact name or the name plus one trailing slash: "/api/frames/" matches, "/api/frames/x" and
// "/api/framesx" do not.
bool IsPath(std::string_view path, std::string_view name) {
    return path == name || (path.size() == name.size() + 1 && path.substr(0, name.size()) == name && path.back() == '/');
}

}  // namespace

// rateLimit_ reads options_ after it was moved in, which holds because options_ is declared before
// rateLimit_.
TelemetryService::TelemetryService(CommitQueue& commits, MissionReads& reads, ServerMetrics& metrics, Options options,
                                   Clock now)
    : commits_(commits),
      reads_(reads),
      metrics_(metrics),
      options_(std::move(options)),
      rateLimit_(options_.uploadsPerSecond, options_.uploadBurst),
      now_(std::move(now)) {}

HttpAnswer TelemetryService::Answer(const HttpRequest& request) {
    const bool post = request.method == "POST";
    const bool upload = IsPath(request.path, "/api/telemetry") || IsPath(request.path, "/api/frames");
    // Read-only is checked before the method, so a POST to a mirror gets the read-only message;
    // any other method on an upload path is 405.
    if (upload && post && options_.readOnly) return Refusal(405, "this server is read-only");
    if (upload && !post) return Refusal(405, "send frames with POST");
    if (upload) {
        // Only uploads draw from the limit, one per request whether form or batch; a returned
        // value means refused, and it is sent as Retry-After.
        if (const auto retryAfter = rateLimit_.Take(request.client, now_())) {
            metrics_.CountRateLimited();
            HttpAnswer answer = Refusal(429, "too many uploads from " + request.client + "; try again later");
            answer.headers.emplace_back("Retry-After", std::to_string(*retryAfter));
            return answer;
        }
    }
    if (IsPath(request.path, "/api/telemetry")) return UploadForm(request);
    if (IsPath(request.path, "/api/frames")) return UploadBatch(request);
    // Health answers any method, as it comes before the GET check.
    if (IsPath(request.path, "/api/health")) return reads_.Health();
    if (request.method != "GET") return Refusal(405, "the mission is read with GET");
    if (IsPath(request.path, "/api/passes")) return reads_.Passes(request);
    // Exact path only: "/metrics/" falls through to 404. The content type is the Prometheus text
    // format.
    if (request.path == "/metrics") {
        return {200, "text/plain; version=0.0.4", metrics_.Text(request.openConnections), {}};
    }
    constexpr std::string_view kChannels = "/api/channels/";
    // The rest of the path after the prefix is the channel name; "/api/channels/" alone passes an
    // empty one.
    if (request.path.starts_with(kChannels)) return reads_.Channel(request, std::string_view(request.path).substr(kChannels.size()));
    return Refusal(404, "no such page: " + request.path);
}

// 503 for an archive that cannot take the frames now (the sender tries
// again later), and never a 2xx.
HttpAnswer TelemetryService::ArchiveTrouble(const ArchiveResult& result) {
    metrics_.CountArchiveError();
    return Refusal(503, "the archive cannot take frames now: " + result.error);
}

// The configured rules stamped with the clock once, so every line of a batch is judged against the
// same now.
UploadRules TelemetryService::RulesNow() const {
    UploadRules rules = options_.rules;
    rules.nowMs = now_();
    return rules;
}

HttpAnswer TelemetryService::UploadForm(const HttpRequest& request) {
    FrameUpload upload = ReadTelemetryForm(request.body, RulesNow());
    if (!upload.Ok()) {
        metrics_.CountRefusal(upload.fault);
        return Refusal(StatusOf(upload.fault), upload.reason);
    }
    // A valid frame that is not this satellite's telemetry is answered 200 without reaching the
    // archive unless keepOtherFrames is set.
    if (!upload.Telemetry() && !options_.keepOtherFrames) {
        metrics_.CountFrame(ServerMetrics::Fate::NotKept);
        return JsonAnswer(200, {{"result", "not kept"}, {"reason", "not a telemetry frame of the satellite"}});
    }
    std::vector<ArchiveFrame> frames;
    frames.push_back(std::move(upload.frame));
    const CommittedUpload committed = commits_.Add(std::move(frames));
    if (!committed.result.Ok()) return ArchiveTrouble(committed.result);
    // The archive reports one flag per frame given; a new frame is 201, one already stored 200.
    const bool isNew = committed.newFrames.at(0);
    metrics_.CountFrame(isNew ? ServerMetrics::Fate::New : ServerMetrics::Fate::Known);
    return JsonAnswer(isNew ? 201 : 200, {{"result", isNew ? "new" : "known"}});
}

HttpAnswer TelemetryService::UploadBatch(const HttpRequest& request) {
    const UploadRules rules = RulesNow();
    Json fates = Json::array();
    std::vector<ArchiveFrame> frames;
    std::vector<std::size_t> fateOfFrame;
    std::string_view body = request.body;
    for (std::size_t line = 1; !body.empty(); ++line) {
        // No newline left gives npos, so min makes the line the whole rest.
        const std::size_t end = std::min(body.find('\n'), body.size());
        const std::string_view text = body.substr(0, end);
        // Drops the line and its newline; on a last line without one, min stops at the end.
        body.remove_prefix(std::min(end + 1, body.size()));
        // Lines of only spaces, tabs or CRs get no fate and do not count toward the limit.
        if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        // Tested before the 10001st non-blank line is read; nothing has been committed yet, since
        // frames are only added after the loop.
        if (fates.size() == kMostBatchFrames) {
            return Refusal(413, "a batch holds at most " + std::to_string(kMostBatchFrames) + " frames; nothing was stored");
        }
        // Without exceptions, bad JSON parses to a discarded value; it is no object, so field()
        // gives nothing and the line is refused below.
        const Json object = Json::parse(text, nullptr, false);
        // Every non-blank line gets a fate naming its line.
        Json& fate = fates.emplace_back(Json{{"line", line}});
        const auto field = [&object](const char* name) -> std::optional<std::string> {
            if (!object.is_object() || !object.contains(name) || !object[name].is_string()) return std::nullopt;
            return object[name].get<std::string>();
        };
        const auto time = field("time");
        const auto station = field("station");
        const auto hex = field("frame");
        if (!time || !station || !hex) {
            metrics_.CountRefusal(UploadFault::MalformedForm);
            fate["result"] = "refused";
            fate["error"] = "a line is a JSON object with the texts \"time\", \"station\" and \"frame\"";
            continue;
        }
        FrameUpload upload = ReadFrameUpload(*station, *time, *hex, std::nullopt, rules);
        if (!upload.Ok()) {
            metrics_.CountRefusal(upload.fault);
            fate["result"] = "refused";
            fate["error"] = upload.reason;
        } else if (!upload.Telemetry() && !options_.keepOtherFrames) {
            metrics_.CountFrame(ServerMetrics::Fate::NotKept);
            fate["result"] = "not kept";
        } else {
            // fateOfFrame[i] is the fate index of frames[i], so the archive's per-frame answers
            // can be written back to the right lines.
            fateOfFrame.push_back(fates.size() - 1);
            frames.push_back(std::move(upload.frame));
        }
    }
    // With no frame to store, the archive is not called and the answer is still 200 with the
    // counts.
    if (!frames.empty()) {
        const CommittedUpload committed = commits_.Add(std::move(frames));
        // An archive failure refuses the whole batch with 503, though refused lines were already
        // counted in the metrics.
        if (!committed.result.Ok()) return ArchiveTrouble(committed.result);
        for (std::size_t i = 0; i < fateOfFrame.size(); ++i) {
            const bool isNew = committed.newFrames.at(i);
            metrics_.CountFrame(isNew ? ServerMetrics::Fate::New : ServerMetrics::Fate::Known);
            fates[fateOfFrame[i]]["result"] = isNew ? "new" : "known";
        }
    }
    // All four keys start at 0, so each is present even when unused.
    Json counts = {{"new", 0}, {"known", 0}, {"not kept", 0}, {"refused", 0}};
    // By here every fate has a result: refused, not kept, or new or known after the commit.
    for (const Json& fate : fates) counts[fate["result"].get<std::string>()] = counts[fate["result"].get<std::string>()].get<int>() + 1;
    return JsonAnswer(200, {{"counts", counts}, {"frames", fates}});
}

}  // namespace pelorin
