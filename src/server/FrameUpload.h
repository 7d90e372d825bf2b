#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// Why an uploaded frame is refused, for the answer's status and counters.
enum class UploadFault {
    None,
    MalformedForm,
    MissingField,
    NotHex,
    FrameTooLong,
    BadTime,
    TimeAhead,
    TimeBeforeMissionStart,
    BadStation,
    OtherSatellite,
};

// What the server takes.
struct UploadRules {
    // The satellite's NORAD catalogue number; any where empty.
    std::string norad;
    // Times before this are refused (ms since 1970).
    std::int64_t missionStartMs = 946'684'800'000;  // 2000-01-01
    // The server's clock: a time more than a day ahead is refused.
    std::int64_t nowMs = 0;
};

inline constexpr std::size_t kMostUploadedFrameBytes = 1024;
inline constexpr std::size_t kMostStationCharacters = 64;

// One frame as a station uploaded it, read and checked: the frame as the
// archive keeps it (received by the station at its time, decoded where it
// is the satellite's telemetry), or the fault with words for the sender.
struct FrameUpload {
    UploadFault fault = UploadFault::None;
    std::string reason;
    ArchiveFrame frame;

    bool Ok() const { return fault == UploadFault::None; }
    // True for a telemetry frame of the satellite (its source call sign).
    bool Telemetry() const { return frame.telemetry; }
};

// The fields of one upload, from a form or a line of a batch. `norad` is
// nothing where the sender did not say.
FrameUpload ReadFrameUpload(std::string_view station, std::string_view time, std::string_view hex,
                            const std::optional<std::string>& norad, const UploadRules& rules);

// The telemetry-forwarding form: noradID, source, timestamp and frame (the
// frame in hex from the AX.25 addresses on); locator, longitude, latitude,
// azimuth and elevation may come too and are not kept.
FrameUpload ReadTelemetryForm(std::string_view body, const UploadRules& rules);

}  // namespace pelorin
