/*
 * Text helpers for the telemetry readers: ASCII case folding, trimming and hex output over string
 * views, a lenient hex-number reader, and the turning of Unix seconds into "YYYY-MM-DD HH:MM:SS".
 * Both date formatters first check that the seconds lie in the years 1 to 9999. They then hand off
 * to StampOfMicroseconds, which uses CivilFromDays here to get the calendar date.
 */
#include "telemetry/TextHelpers.h"

#include "telemetry/FrameBuffer.h"
#include "telemetry/UtcTime.h"

#include <algorithm>
#include <cmath>

namespace pelorin {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// -1 marks a non-hex character, which ends HexToLong's reading.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, and the four-iterator std::equal also compares lengths,
    // so a text shorter than the prefix never matches.
    return EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

CivilDate CivilFromDays(std::int64_t days) {
    // Eras are found by floor division, and each year is counted from March so that a leap day
    // ends it; January and February get their year + 1 back at the end. Day 0 traces as era 4,
    // dayOfEra 135080, yearOfEra 369, dayOfYear 306 and mp 10, giving month 1, day 1 and year 369
    // + 1600 + 1 = 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

namespace {

// Seconds from 1970-01-01 to 0001-01-01 and to 10000-01-01.
constexpr std::int64_t kFirstSecond = -62135596800;
constexpr std::int64_t kEndSecond = 253402300800;

}  // namespace

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

std::string_view Trim(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string_view TrimEnd(std::string_view text, std::string_view characters) {
    const std::size_t last = text.find_last_not_of(characters);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string HexByte(std::uint8_t value) {
    return std::string{kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
}

void AppendHexWithSpaces(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t start = out.size();
    // The string is resized once and written through a pointer, three characters per byte: {0x0A,
    // 0xFF} appends "0A FF " with a trailing space.
    out.resize(start + bytes.size() * 3);
    char* cursor = out.data() + start;
    for (const std::uint8_t byte : bytes) {
        *cursor++ = kHexDigits[byte >> 4];
        *cursor++ = kHexDigits[byte & 0x0F];
        *cursor++ = ' ';
    }
}

void AppendCutMarker(std::string& line, std::size_t frameLength) {
    // A line from AppendHexWithSpaces already ends in a space, so only other lines get one added.
    if (!line.empty() && line.back() != ' ') line += ' ';
    line += "[frame of " + std::to_string(frameLength) + " bytes, first " + std::to_string(FrameBuffer::kSize) +
            " shown]";
}

std::int32_t HexToLong(std::string_view text) {
    if (StartsWithIgnoringCase(text, "0X") || StartsWithIgnoringCase(text, "&H")) {
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    // Eight digits fill 32 bits; more would overflow, which reads as 0.
    std::size_t digits = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) break;
        // A ninth digit returns 0 at once rather than wrapping: "FFFFFFFF" gives -1 through the
        // signed cast, "100000000" gives 0 and "0x1F" gives 31.
        if (++digits > 8) return 0;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::string PadRight(std::string_view text, std::size_t width) {
    std::string padded(text);
    if (padded.size() < width) {
        padded.append(width - padded.size(), ' ');
    }
    return padded;
}

std::string UnixTimeToDate(double seconds) {
    if (!std::isfinite(seconds)) return {};
    // nearbyint rounds in the current rounding mode, which is round-half-even by default. The
    // bound check runs on the double, so the cast to int64 below cannot overflow; NaN and
    // infinities were already turned away.
    const double whole = std::nearbyint(seconds);
    if (whole < static_cast<double>(kFirstSecond) || whole >= static_cast<double>(kEndSecond)) {
        return {};
    }
    return FormatUtcDateTime(static_cast<std::int64_t>(whole));
}

std::string FormatUtcDateTime(std::int64_t secondsSince1970) {
    // Checked first: microseconds of a second far beyond the years 1 to 9999 would not fit 64 bits.
    if (secondsSince1970 < kFirstSecond || secondsSince1970 >= kEndSecond) return {};
    return StampOfMicroseconds(secondsSince1970 * kMicrosecondsPerSecond);
}

}  // namespace pelorin
