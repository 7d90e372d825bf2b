/*
 * Counts upload outcomes, refusals by fault, rate limits, archive errors and commit times in
 * atomics that any thread may bump. Text writes them all out in Prometheus text format. Each
 * metric gets a HELP line and a TYPE line, followed by one sample line per label value. Commit
 * times form a cumulative histogram with fixed bucket bounds, plus a sum and a count.
 */
#include "server/ServerMetrics.h"

#include <cstdio>

namespace pelorin {
namespace {

void Line(std::string& text, const char* name, const std::string& labels, double value) {
    char number[64];
    // %.17g is enough for a double to read back exactly; a whole count such as 42 prints as 42.
    std::snprintf(number, sizeof number, "%.17g", value);
    text += name;
    if (!labels.empty()) text += "{" + labels + "}";
    text += ' ';
    text += number;
    text += '\n';
}

void Head(std::string& text, const char* name, const char* type, const char* help) {
    text += std::string("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

}  // namespace

const char* UploadFaultName(UploadFault fault) {
    switch (fault) {
        // These strings are the reason label values in Text; renaming one changes the exported
        // series.
        case UploadFault::None: return "none";
        case UploadFault::MalformedForm: return "malformed";
        case UploadFault::MissingField: return "missing_field";
        case UploadFault::NotHex: return "not_hex";
        case UploadFault::FrameTooLong: return "frame_too_long";
        case UploadFault::BadTime: return "bad_time";
        case UploadFault::TimeAhead: return "time_ahead";
        case UploadFault::TimeBeforeMissionStart: return "before_mission_start";
        case UploadFault::BadStation: return "bad_station";
        case UploadFault::OtherSatellite: return "other_satellite";
    }
    // Reached only for a value that matches no enumerator.
    return "other";
}

void ServerMetrics::CountCommit(double seconds) {
    commits_ += 1;
    commitMicroseconds_ += static_cast<std::int64_t>(seconds * 1e6);
    // The buckets are cumulative: 0.03 s is counted in the 0.05, 0.1, 0.5, 1 and 5 buckets.
    for (std::size_t i = 0; i < kCommitBuckets.size(); ++i) {
        if (seconds <= kCommitBuckets[i]) commitsWithin_[i] += 1;
    }
}

std::string ServerMetrics::Text(unsigned openConnections) const {
    std::string text;
    Head(text, "pelorin_frames_total", "counter", "Uploaded frames by fate: new to the archive, known, or not kept.");
    // Indexed by Fate, so the order must stay New, Known, NotKept.
    const char* const fates[] = {"new", "known", "not_kept"};
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        Line(text, "pelorin_frames_total", std::string("result=\"") + fates[i] + "\"", static_cast<double>(frames_[i]));
    }
    Head(text, "pelorin_frames_refused_total", "counter", "Uploaded frames refused, by reason.");
    // Starts at 1 so that UploadFault::None, which is no refusal, is not exported.
    for (std::size_t i = 1; i < refusals_.size(); ++i) {
        Line(text, "pelorin_frames_refused_total",
             std::string("reason=\"") + UploadFaultName(static_cast<UploadFault>(i)) + "\"",
             static_cast<double>(refusals_[i]));
    }
    Head(text, "pelorin_rate_limited_total", "counter", "Uploads answered 429 for their client's rate.");
    Line(text, "pelorin_rate_limited_total", "", static_cast<double>(rateLimited_));
    Head(text, "pelorin_archive_errors_total", "counter", "Uploads the archive could not take (answered 503).");
    Line(text, "pelorin_archive_errors_total", "", static_cast<double>(archiveErrors_));
    Head(text, "pelorin_commit_seconds", "histogram", "How long the archive's commits of uploads took.");
    for (std::size_t i = 0; i < kCommitBuckets.size(); ++i) {
        char bound[32];
        // %g writes the bounds as 0.001 and 1 rather than 0.00100000 and 1.00000.
        std::snprintf(bound, sizeof bound, "%g", kCommitBuckets[i]);
        Line(text, "pelorin_commit_seconds_bucket", std::string("le=\"") + bound + "\"",
             static_cast<double>(commitsWithin_[i]));
    }
    // The +Inf bucket is the total number of commits, as the histogram format requires.
    Line(text, "pelorin_commit_seconds_bucket", "le=\"+Inf\"", static_cast<double>(commits_));
    Line(text, "pelorin_commit_seconds_sum", "", static_cast<double>(commitMicroseconds_) / 1e6);
    Line(text, "pelorin_commit_seconds_count", "", static_cast<double>(commits_));
    Head(text, "pelorin_open_connections", "gauge", "HTTP connections open now.");
    // The connection count is taken as a parameter, because the HTTP server keeps it rather than
    // these metrics.
    Line(text, "pelorin_open_connections", "", openConnections);
    return text;
}

}  // namespace pelorin
