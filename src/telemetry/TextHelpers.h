#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelorin {

// The byte with an ASCII capital letter made small; any other byte unchanged.
char AsciiLower(char c);

// Equal texts but for the case of ASCII letters.
bool EqualsIgnoringCase(std::string_view left, std::string_view right);

// What a trim removes: spaces only (settings, channel lists, call signs),
// or spaces and tabs (the fields and lines of text exports).
inline constexpr std::string_view kSpaces = " ";
inline constexpr std::string_view kBlanks = " \t";

// The text without any of `characters` at its start and end; empty when it
// holds nothing else.
std::string_view Trim(std::string_view text, std::string_view characters);
// The same at its end only.
std::string_view TrimEnd(std::string_view text, std::string_view characters);

// Two upper-case hex digits: 0x0A gives "0A".
std::string HexByte(std::uint8_t value);

// Appends HexByte of every byte, each followed by one space.
void AppendHexWithSpaces(std::string& out, std::span<const std::uint8_t> bytes);

// Ends a dump line that shows only the first bytes of a longer frame with
// a marker that says so, e.g. "[frame of 70000 bytes, first 512 shown]".
void AppendCutMarker(std::string& line, std::size_t frameLength);

// The number spelt by a hex text, with or without a "0x" or "&H" prefix;
// reading stops at the first non-hex character; no digit gives 0.
std::int32_t HexToLong(std::string_view text);

// The text followed by spaces up to the width; a longer text is unchanged.
std::string PadRight(std::string_view text, std::size_t width);

// "YYYY-MM-DD HH:MM:SS" of 1970-01-01 00:00:00 plus the seconds (no time
// zone); empty when the result is not a date of the years 1 to 9999.
std::string UnixTimeToDate(double seconds);

// Same for whole seconds.
std::string FormatUtcDateTime(std::int64_t secondsSince1970);

// A date of the proleptic Gregorian calendar.
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The date of a day counted from 1970-01-01.
CivilDate CivilFromDays(std::int64_t days);

// A time stamp text: "YYYY-MM-DD HH:MM:SS"; a stamp frame gives at most this
// many characters.
inline constexpr std::size_t kTimestampTextLength = 19;

// The "HH:MM:SS" of a time stamp text; what stands there in a shorter one.
inline std::string_view TimeOfDayOf(std::string_view timestamp) {
    constexpr std::size_t kTimeOfDayOffset = 11;
    constexpr std::size_t kTimeOfDayLength = 8;
    return timestamp.substr(std::min(timestamp.size(), kTimeOfDayOffset), kTimeOfDayLength);
}

}  // namespace pelorin
