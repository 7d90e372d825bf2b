#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "telemetry/TelemetryRecord.h"

namespace pelorin {

// The value with at least one digit before the separator and exactly two
// after it. Rounds the value's 15-significant-digit decimal form, a half
// away from zero, so 2.675 gives "2.68" as a user reading the value expects.
// The C library's locale has no say: the separator is the only
// locale-dependent character.
std::string FormatTwoDecimals(double value, char decimalSeparator);

// Appends the text of FormatTwoDecimals, for writers that build one long text.
void AppendTwoDecimals(std::string& text, double value, char decimalSeparator);
// The longest text WriteShortTwoDecimals writes.
inline constexpr std::size_t kShortTwoDecimalsLength = 20;
// Writes the text of FormatTwoDecimals at `out` and returns its end, for the
// values of 15 digits or fewer that are not near a half (nearly all);
// returns nullptr for the others, which AppendTwoDecimals writes.
char* WriteShortTwoDecimals(char* out, double value, char decimalSeparator);

// The value in 15 significant digits, trailing zeros trimmed, the form the
// value boxes round from: "13.75889738", not the double's noise
// "13.758897379999999". A whole number below 2^53 has no noise and is
// written in all its digits. Plain notation for magnitudes from 1e-7 up to
// 1e21, where spreadsheets show it without surprise; beyond them "1.5e-08"
// or "1.2e+21", which they read as numbers too. "." whatever the locale;
// nothing for a value that is not finite.
void AppendSignificantNumber(std::string& text, double value);

// The text of AppendSignificantNumber with this decimal separator: a
// channel's raw value as a tooltip tells it.
std::string SignificantNumberText(double value, char decimalSeparator);

// The value rounded to a whole number, a half to the even neighbour, in
// plain digits; nothing when the value is not a finite 64-bit number.
std::optional<std::string> FormatInteger(double value);

// The text of a channel's value box for a value, by the channel's display
// kind. Nothing when a named-state channel has no text for the value: the
// box then keeps the text it had.
std::optional<std::string> ChannelDisplayText(std::size_t channel, double value, char decimalSeparator);

// The texts of all value boxes for a record shown in empty boxes: a
// named state without a text gives an empty text.
std::array<std::string, kChannelCount> RecordDisplayTexts(const TelemetryRecord& record, char decimalSeparator);

}  // namespace pelorin
