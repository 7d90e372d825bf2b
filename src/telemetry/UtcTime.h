#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

inline constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

// Microseconds since 1970-01-01 00:00:00 UTC of an ISO-8601 date and time:
// "YYYY-MM-DD", then "T" or one space, "HH:MM:SS", optional fractional
// seconds and an optional zone ("Z", "+HH:MM", "+HHMM", "-HH:MM"). A time
// without a zone is UTC, as network exports write it. Nothing for any other
// text, a date that does not exist or a year outside 1 to 9999.
std::optional<std::int64_t> ParseUtcMicroseconds(std::string_view text);

// Which end of a range a typed time stands for.
enum class RangeEnd { Start, End };

// A time the user typed for one end of a range, as every date box of the
// programs reads it: a date alone ("YYYY-MM-DD"), or a date and time as
// ParseUtcMicroseconds reads them; spaces around are allowed. A date alone
// stands for its whole day: its first microsecond as a start, its last as
// an end. Nothing for any other text, also for an empty one.
std::optional<std::int64_t> ParseTypedTime(std::string_view text, RangeEnd end);

// The same for a whole time stamp text "YYYY-MM-DD HH:MM:SS" only; nothing
// for a text frame that holds anything else.
std::optional<std::int64_t> StampMicroseconds(std::string_view stamp);

// The time stamp text "YYYY-MM-DD HH:MM:SS" of the whole second the time
// falls in; empty outside the years 1 to 9999.
std::string StampOfMicroseconds(std::int64_t microseconds);
// The same appended to `out`, for readers that make a stamp per frame.
void AppendStampOfMicroseconds(std::string& out, std::int64_t microseconds);

// "2026-04-21T10:30:00Z" of a time stamp text; empty when the stamp is no
// whole "YYYY-MM-DD HH:MM:SS" time.
std::string IsoTimeOfStamp(std::string_view stamp);

}  // namespace pelorin
