/*
 * Answers the read-only API from the mission archive. Each handler first checks its query
 * arguments and answers 400 or 404 with a JSON error. It then does its archive work inside one
 * readers_.Read callback and answers 503 when that read fails. Passes lists passes as NDJSON,
 * filtered by station. Channel chooses between raw records and min/max buckets by counting the
 * records first. Health makes an empty read to show whether the archive answers.
 */
#include "server/MissionReads.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "archive/ArchiveQueries.h"
#include "archive/PassFilter.h"
#include "archive/PassGap.h"
#include "archive/PassListText.h"
#include "telemetry/ChannelTable.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

using Json = nlohmann::json;

// Used when points= is absent; a request may ask for at most kMostPoints.
constexpr std::size_t kDefaultPoints = 1200;
constexpr std::size_t kMostPoints = 20000;

HttpAnswer Refusal(int status, const std::string& words) {
    // The replace handler keeps dump from throwing on invalid UTF-8 in an argument echoed into the
    // message.
    return {status, "application/json", Json{{"error", words}}.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", {}};
}

std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t least, std::int64_t most) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be the number, with no sign-prefixed "+5", spaces or "5x", and the
    // bounds are inclusive.
    if (error != std::errc() || end != text.data() + text.size() || number < least || number > most) return std::nullopt;
    return number;
}

// The range the request's from= and to= give (a date alone is its whole
// day); false with the reason where one is no time.
bool RangeOf(const HttpRequest& request, TimeRange& range, std::string& error) {
    // ParseTypedTime is told which end it reads, so that a date alone can stand for the start or
    // the end of its day.
    for (const auto& [name, end] : {std::pair{"from", RangeEnd::Start}, std::pair{"to", RangeEnd::End}}) {
        const auto text = request.Argument(name);
        // An argument that is empty counts as absent and leaves that end of the range as it was.
        if (!text || text->empty()) continue;
        const auto microseconds = ParseTypedTime(*text, end);
        if (!microseconds) {
            error = std::string(name) + "= needs a UTC time such as 2026-04-21 or 2026-04-21T10:30:00Z, not " + *text;
            return false;
        }
        (end == RangeEnd::Start ? range.fromMs : range.toMs) =
            end == RangeEnd::Start ? CeilMilliseconds(*microseconds) : FloorMilliseconds(*microseconds);
    }
    return true;
}

// JSON has no NaN or infinity, so such values become null.
Json NumberOrNull(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

HttpAnswer ArchiveTrouble(const ArchiveResult& result) {
    return Refusal(503, "the archive does not answer: " + result.error);
}

}  // namespace

HttpAnswer MissionReads::Passes(const HttpRequest& request) {
    TimeRange range;
    std::string error;
    if (!RangeOf(request, range, error)) return Refusal(400, error);
    std::int64_t gapMs = kDefaultPassGapMs;
    if (const auto gap = request.Argument("gap"); gap && !gap->empty()) {
        // The upper bound keeps the product within range: 1000000 minutes is 6e10 ms.
        const auto minutes = WholeNumber(*gap, 1, 1000000);
        if (!minutes) return Refusal(400, "gap= needs whole minutes from 1 to 1000000, not " + *gap);
        gapMs = *minutes * 60000;
    }
    PassFilter filter;
    // An absent station gives "", which is handed on to the filter.
    filter.SetStation(request.Argument("station").value_or(""));
    std::vector<PassSummary> passes;
    const ArchiveResult read =
        readers_.Read([&](MissionArchive& archive) { return ListPasses(archive, range, gapMs, passes); });
    if (!read.Ok()) return ArchiveTrouble(read);
    HttpAnswer answer{200, "application/x-ndjson", {}, {}};
    for (const PassSummary& pass : passes) {
        // Passes are listed inside the read and filtered after it, outside the archive callback;
        // no match gives a 200 with an empty body.
        if (filter.Matches(pass)) answer.body += PassJsonLine(pass);
    }
    return answer;
}

HttpAnswer MissionReads::Channel(const HttpRequest& request, std::string_view number) {
    // The number comes from the path, so a bad one is a 404 rather than a 400.
    const auto channel = WholeNumber(number, 0, static_cast<std::int64_t>(kChannelCount) - 1);
    if (!channel) return Refusal(404, "no channel " + std::string(number) + "; channels are 0 to 62");
    TimeRange range;
    std::string error;
    if (!RangeOf(request, range, error)) return Refusal(400, error);
    std::size_t points = kDefaultPoints;
    if (const auto asked = request.Argument("points"); asked && !asked->empty()) {
        const auto whole = WholeNumber(*asked, 1, kMostPoints);
        if (!whole) return Refusal(400, "points= needs a whole number from 1 to " + std::to_string(kMostPoints));
        points = static_cast<std::size_t>(*whole);
    }
    const auto index = static_cast<std::size_t>(*channel);
    ChannelSeriesData series;
    std::vector<ChannelBucket> buckets;
    const ArchiveResult read = readers_.Read([&](MissionArchive& archive) {
        // The records are counted first, holding none: a request for a
        // channel since launch must not hold millions of values.
        std::size_t count = 0;
        // Starts inverted so that the first time sets both ends. With no records it stays
        // inverted, but count is 0 and the records branch is taken.
        TimeRange span{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
        // Counts every record time in the range, and only the times are used.
        ArchiveResult result = archive.ScanRecordTimes(range, [&](std::span<const std::int64_t> times, std::span<const double>) {
            count += times.size();
            for (const std::int64_t time : times) {
                span.fromMs = std::min(span.fromMs, time);
                span.toMs = std::max(span.toMs, time);
            }
        });
        if (!result.Ok()) return result;
        // Too many records for the points: buckets over the records' own span.
        if (count > points) return ReduceChannel(archive, index, span, points, buckets);
        return ReadChannel(archive, index, range, series);
    });
    if (!read.Ok()) return ArchiveTrouble(read);
    const ChannelInfo& info = ChannelTable::At(index);
    Json body = {{"channel", index}, {"name", std::string(info.name)}, {"unit", std::string(info.unit)}};
    // The choice rests on whether buckets came back. If none did, the answer carries "records"
    // from the series, which ReadChannel did not fill here, so it is empty.
    if (!buckets.empty()) {
        Json& list = body["buckets"] = Json::array();
        for (const ChannelBucket& bucket : buckets) {
            // Buckets that hold no record are left out of the answer.
            if (bucket.count == 0) continue;
            list.push_back({{"first", bucket.firstMs}, {"last", bucket.lastMs}, {"count", bucket.count},
                            {"min", NumberOrNull(bucket.min)}, {"max", NumberOrNull(bucket.max)}});
        }
    } else {
        Json& list = body["records"] = Json::array();
        for (std::size_t i = 0; i < series.timesMs.size(); ++i) {
            list.push_back({{"time", series.timesMs[i]}, {"value", NumberOrNull(series.values[i])}});
        }
    }
    return {200, "application/json", body.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", {}};
}

HttpAnswer MissionReads::Health() {
    // An empty range: the archive is asked, and nothing is read.
    const ArchiveResult read = readers_.Read([](MissionArchive& archive) {
        // From after to makes an empty range, so the scan reaches the archive but returns no
        // times.
        return archive.ScanRecordTimes(TimeRange{1, 0}, [](std::span<const std::int64_t>, std::span<const double>) {});
    });
    if (!read.Ok()) return ArchiveTrouble(read);
    return {200, "application/json", "{\"archive\":\"ok\"}\n", {}};
}

}  // namespace pelorin
