/*
 * Reads one uploaded frame, from the telemetry-forwarding form or from fields already split out,
 * and checks it into a FrameUpload. Either the upload holds the frame as the archive keeps it, or
 * it holds a fault with a reason for the sender. ReadTelemetryForm parses the body and requires
 * exactly one of each mandatory field, then hands them to ReadFrameUpload. ReadFrameUpload checks,
 * in order, the satellite, the station name, the time, the hex length and the hex digits, and
 * stops at the first failure. It then marks the frame as telemetry by its source call sign and
 * decodes values only for such frames.
 */
#include "server/FrameUpload.h"

#include <vector>

#include "archive/FrameValues.h"
#include "capture/FrameDispatcher.h"
#include "capture/HexText.h"
#include "server/FormFields.h"
#include "telemetry/UtcTime.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

constexpr std::int64_t kDayMs = 24 * 3600 * 1000;
// The source address in a frame's bytes from the addresses on: after the
// 7-byte destination.
constexpr std::size_t kSourceAt = 7;
constexpr std::size_t kCallSignLength = 6;

FrameUpload Refused(UploadFault fault, std::string reason) {
    FrameUpload upload;
    upload.fault = fault;
    upload.reason = std::move(reason);
    return upload;
}

// Printable UTF-8 of at most kMostStationCharacters characters, not empty.
bool IsStationName(std::string_view name) {
    if (name.empty()) return false;
    std::size_t characters = 0;
    // Counts code points, not bytes: a 64-character name of two-byte characters is 128 bytes and
    // is still accepted.
    for (std::string_view rest = name; !rest.empty(); ++characters) {
        const Utf8Step step = NextUtf8Step(rest);
        // The C0 controls below 0x20, DEL and the C1 controls 0x7F to 0x9F are refused, along with
        // any malformed UTF-8 sequence.
        if (!step.valid || step.codePoint < 0x20 || (step.codePoint >= 0x7F && step.codePoint < 0xA0)) return false;
        rest.remove_prefix(step.length);
    }
    return characters <= kMostStationCharacters;
}

bool IsTelemetrySourceOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kSourceAt + kCallSignLength) return false;
    char characters[kCallSignLength];
    // The six call-sign bytes that follow the 7-byte destination are turned into text in
    // `characters`, and that text is compared with kTelemetrySource.
    return SourceCallSignView(std::span(bytes).subspan(kSourceAt, kCallSignLength), characters) == kTelemetrySource;
}

}  // namespace

FrameUpload ReadFrameUpload(std::string_view station, std::string_view time, std::string_view hex,
                            const std::optional<std::string>& norad, const UploadRules& rules) {
    // An empty rules.norad accepts any satellite, and an upload that gives no noradID is never
    // refused on this ground.
    if (!rules.norad.empty() && norad && *norad != rules.norad) {
        return Refused(UploadFault::OtherSatellite, "noradID " + *norad + " is not this server's satellite " + rules.norad);
    }
    if (!IsStationName(station)) {
        return Refused(UploadFault::BadStation, "the station must be printable UTF-8 of 1 to 64 characters");
    }
    const auto microseconds = ParseUtcMicroseconds(time);
    if (!microseconds) return Refused(UploadFault::BadTime, "the time must be ISO 8601 UTC, such as 2026-04-21T10:20:30.123Z");
    // Whole seconds, as every other way into the archive stamps a reception:
    // the same frame uploaded and later added from an export is one reception.
    const std::int64_t milliseconds = FloorMilliseconds(*microseconds);
    // Floors to the whole second, also below zero: 1500 gives 1000, while -1500 gives (-500 +
    // 1000) % 1000 = 500 and so -2000.
    const std::int64_t timeMs = milliseconds - ((milliseconds % 1000) + 1000) % 1000;
    if (timeMs > rules.nowMs + kDayMs) return Refused(UploadFault::TimeAhead, "the time is more than a day ahead of the server's clock");
    if (timeMs < rules.missionStartMs) return Refused(UploadFault::TimeBeforeMissionStart, "the time is before the mission's start");
    // Checked on the text before decoding, so the longest frame accepted is 2 * 1024 = 2048 hex
    // digits.
    if (hex.size() > 2 * kMostUploadedFrameBytes) return Refused(UploadFault::FrameTooLong, "the frame is over 1 KiB");
    FrameUpload upload;
    if (!AppendHexBytes(hex, upload.frame.bytes)) return Refused(UploadFault::NotHex, "the frame must be hex digits, two a byte");
    ArchiveFrame& frame = upload.frame;
    frame.telemetry = IsTelemetrySourceOf(frame.bytes);
    // Values are decoded only for the satellite's own frames that GivesRecord accepts; any other
    // frame is kept undecoded.
    if (frame.telemetry && GivesRecord(frame.bytes)) {
        frame.decoded = true;
        frame.values = DecodeFrameValues(frame.bytes);
    }
    frame.receptions.push_back({timeMs, StorableText(station), ReceptionOrigin::Upload, "upload"});
    return upload;
}

FrameUpload ReadTelemetryForm(std::string_view body, const UploadRules& rules) {
    const auto form = FormFields::Parse(body);
    if (!form) return Refused(UploadFault::MalformedForm, "the body is not a URL-encoded form");
    // A field sent twice is refused just like a missing one, so the Value calls below always find
    // the field; noradID is optional.
    for (const char* field : {"source", "timestamp", "frame"}) {
        if (form->Count(field) != 1) {
            return Refused(UploadFault::MissingField, std::string("the form needs one field \"") + field + "\"");
        }
    }
    return ReadFrameUpload(*form->Value("source"), *form->Value("timestamp"), *form->Value("frame"),
                           form->Value("noradID"), rules);
}

}  // namespace pelorin
