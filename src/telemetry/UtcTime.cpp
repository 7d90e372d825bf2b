/*
 * Reads and writes UTC times as microseconds since 1970-01-01. Parsing checks digits and
 * separators at fixed positions and then the fields' ranges. DaysFromCivil turns the date into a
 * day count, and an optional fraction and zone are read from what follows. Formatting goes back
 * through CivilFromDays and writes fixed-width digits by hand. ParseTypedTime, StampMicroseconds
 * and IsoTimeOfStamp are narrower front ends to the same field reader.
 */
#include "telemetry/UtcTime.h"

#include "telemetry/TextHelpers.h"

#include <string>

namespace pelorin {
namespace {

// Index 10 holds the separator after "YYYY-MM-DD", and 19 is where the text after "HH:MM:SS"
// begins.
constexpr std::size_t kDateLength = 10;
constexpr std::size_t kTimeOfDayEnd = 19;

// Reads exactly `count` decimal digits at `offset`; nothing when any is not one.
std::optional<int> Digits(std::string_view text, std::size_t offset, std::size_t count) {
    // Checked first, so a short text gives nothing instead of an out-of-range read; a sign or a
    // space among the digits also gives nothing.
    if (offset + count > text.size()) return std::nullopt;
    int number = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, which DateTimeSeconds checks before calling because its || chain
    // stops first. February has 28 days in 1900 and 29 in 2000.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
std::int64_t DaysFromCivil(int year, int month, int day) {
    // 1970-01-01 traces as shiftedYear 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const int shiftedYear = month <= 2 ? year - 1 : year;
    const int era = (shiftedYear >= 0 ? shiftedYear : shiftedYear - 399) / 400;
    const int yearOfEra = shiftedYear - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

void AppendDigits(std::string& out, int number, int count) {
    char digits[4];
    // Digits are written from the last one back, so 7 with count 2 gives "07"; callers pass 2 or
    // 4, which the buffer holds.
    for (int i = count - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    out.append(digits, static_cast<std::size_t>(count));
}

// Seconds since 1970 of "YYYY-MM-DD?HH:MM:SS" at the text's start, any
// character standing between date and time.
std::optional<std::int64_t> DateTimeSeconds(std::string_view text) {
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2);
    const auto minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2);
    // The separator bytes are read only after all six fields were found, which proves the text
    // holds at least 19 characters.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    // Year 0, "24:00:00" and a leap second ":60" all give nothing.
    if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    return DaysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// The microseconds of ".123456" (any number of digits; those past the
// sixth are dropped); the text after them is left in `rest`.
std::optional<std::int64_t> FractionMicroseconds(std::string_view& rest) {
    // No fraction means 0 and leaves `rest` as it is; a comma is taken as the decimal mark too.
    if (!rest.starts_with('.') && !rest.starts_with(',')) return 0;
    std::size_t end = 1;
    std::int64_t microseconds = 0;
    std::int64_t scale = 100000;
    // scale falls to 0 after the sixth digit, so later digits are read but add nothing: ".5" gives
    // 500000 and ".1234567" gives 123456.
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') {
        microseconds += (rest[end] - '0') * scale;
        scale /= 10;
        ++end;
    }
    // A mark with no digit after it makes the whole time unreadable.
    if (end == 1) return std::nullopt;
    rest.remove_prefix(end);
    return microseconds;
}

// Seconds east of UTC of the zone text, which must be all that is left.
std::optional<std::int64_t> ZoneOffsetSeconds(std::string_view zone) {
    if (zone.empty() || zone == "Z" || zone == "z") return 0;
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    const bool withColon = zone.size() == 6 && zone[3] == ':';
    if (!withColon && zone.size() != 5 && zone.size() != 3) return std::nullopt;
    const auto hours = Digits(zone, 1, 2);
    const auto minutes = zone.size() == 3 ? std::optional<int>(0) : Digits(zone, withColon ? 4 : 3, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    const std::int64_t offset = *hours * 3600 + *minutes * 60;
    return zone[0] == '-' ? -offset : offset;
}

}  // namespace

std::optional<std::int64_t> ParseUtcMicroseconds(std::string_view text) {
    if (text.size() < kTimeOfDayEnd || (text[kDateLength] != 'T' && text[kDateLength] != ' ')) {
        return std::nullopt;
    }
    const auto seconds = DateTimeSeconds(text);
    if (!seconds) return std::nullopt;
    std::string_view rest = text.substr(kTimeOfDayEnd);
    const auto fraction = FractionMicroseconds(rest);
    // When the fraction fails, the zone is not read and the whole parse fails.
    const auto offset = fraction ? ZoneOffsetSeconds(rest) : std::nullopt;
    if (!offset) return std::nullopt;
    // Subtracting the offset gives UTC: "2026-04-21T10:30:00.5+02:00" becomes 08:30:00 plus 500000
    // microseconds.
    return (*seconds - *offset) * kMicrosecondsPerSecond + *fraction;
}

std::optional<std::int64_t> ParseTypedTime(std::string_view text, RangeEnd end) {
    const std::string_view typed = Trim(text, kSpaces);
    // Only a ten-character text is read as a date alone; a ten-character text that is no date
    // still fails in ParseUtcMicroseconds.
    if (typed.size() != kDateLength) return ParseUtcMicroseconds(typed);
    const auto dayStart = ParseUtcMicroseconds(std::string(typed) + " 00:00:00");
    if (!dayStart || end == RangeEnd::Start) return dayStart;
    // One day less one microsecond gives the day's 23:59:59.999999.
    return *dayStart + 86400 * kMicrosecondsPerSecond - 1;
}

std::optional<std::int64_t> StampMicroseconds(std::string_view stamp) {
    if (stamp.size() != kTimestampTextLength || stamp[kDateLength] != ' ') return std::nullopt;
    const auto seconds = DateTimeSeconds(stamp);
    if (!seconds) return std::nullopt;
    return *seconds * kMicrosecondsPerSecond;
}

std::string StampOfMicroseconds(std::int64_t microseconds) {
    std::string stamp;
    AppendStampOfMicroseconds(stamp, microseconds);
    return stamp;
}

void AppendStampOfMicroseconds(std::string& out, std::int64_t microseconds) {
    // snprintf would cost more than the rest of a network frame's way in.
    std::int64_t seconds = microseconds / kMicrosecondsPerSecond;
    // This floors rather than truncates for times before 1970: -1 microsecond becomes second -1,
    // which the day step below turns into 1969-12-31 23:59:59.
    if (microseconds % kMicrosecondsPerSecond < 0) --seconds;
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const CivilDate date = CivilFromDays(days);
    // Nothing is appended outside these years, so StampOfMicroseconds returns an empty text for
    // them.
    if (date.year < 1 || date.year > 9999) return;
    const auto daySecond = static_cast<int>(secondOfDay);
    AppendDigits(out, static_cast<int>(date.year), 4);
    out += '-';
    AppendDigits(out, static_cast<int>(date.month), 2);
    out += '-';
    AppendDigits(out, static_cast<int>(date.day), 2);
    out += ' ';
    AppendDigits(out, daySecond / 3600, 2);
    out += ':';
    AppendDigits(out, daySecond / 60 % 60, 2);
    out += ':';
    AppendDigits(out, daySecond % 60, 2);
}

std::string IsoTimeOfStamp(std::string_view stamp) {
    // The stamp is validated first, so an ill-formed stamp gives an empty text rather than a
    // malformed ISO one.
    if (!StampMicroseconds(stamp)) return {};
    std::string iso(stamp);
    iso[kDateLength] = 'T';
    iso += 'Z';
    return iso;
}

}  // namespace pelorin
