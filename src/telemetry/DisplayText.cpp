#include "telemetry/DisplayText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "telemetry/ChannelTable.h"
#include "telemetry/StateNames.h"

namespace pelorin {
namespace {

// The name of a state value, or nothing for a value that names no state.
std::optional<std::string_view> StateName(DisplayKind kind, double value) {
    const std::span<const std::string_view> names = StateNamesOfKind(kind);
    for (std::size_t state = 0; state < names.size(); ++state) {
        if (value == static_cast<double>(state)) {
            return names[state];
        }
    }
    return std::nullopt;
}

// How near a half, relative to |value| * 100, the double product may fall
// and still round otherwise than the 15-significant-digit form: that form
// lies within 5e-15 of the value and the product within 1.2e-16 of the
// exact one; the margin is about twice their sum.
constexpr double kHalfMargin = 1e-14;
// Below this the hundredths fit 64 bits; from 5e13 on, the margin sends
// every product to the exact path anyway.
constexpr double kQuickLimit = 1e15;
// The hundredths of the largest double: 309 whole digits and two decimals.
constexpr std::size_t kMaxHundredthsDigits = 311;

// |magnitude| * 100 rounded to a whole number when the double product
// settles it: the product lies farther from a half than the 15-digit form
// and the product's own rounding can move it, so both round alike.
std::optional<std::uint64_t> QuickHundredths(double magnitude) {
    const double scaled = magnitude * 100;
    if (!(scaled < kQuickLimit)) {
        return std::nullopt;
    }
    const auto whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) <= scaled * kHalfMargin) {
        return std::nullopt;
    }
    return fraction > 0.5 ? whole + 1 : whole;
}

// The magnitude rounded to 15 significant digits, with the power of ten of
// the first digit. std::to_chars never follows the C library's locale.
struct SignificantDigits {
    std::array<char, 15> digits;
    int exponent;
};

SignificantDigits FifteenSignificantDigits(double magnitude) {
    // "d.dddddddddddddde+xx" or with "e-"; the exponent has two or three digits.
    std::array<char, 32> text;
    const char* end = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                    std::chars_format::scientific, 14).ptr;
    SignificantDigits result{};
    result.digits[0] = text[0];
    std::copy_n(text.data() + 2, 14, result.digits.data() + 1);
    std::from_chars(text.data() + 18, end, result.exponent);
    if (text[17] == '-') {
        result.exponent = -result.exponent;
    }
    return result;
}

// Room for the digits, a carry and the zeros up to three digits.
using HundredthsBuffer = std::array<char, kMaxHundredthsDigits + 4>;

// Adds one at the last of the digits at first; a carry out of the first
// digit writes a '1' before it. Returns where the digits now begin.
char* IncrementDigits(char* first, std::size_t length) {
    for (char* digit = first + length; digit != first;) {
        --digit;
        if (*digit != '9') {
            ++*digit;
            return first;
        }
        *digit = '0';
    }
    *--first = '1';
    return first;
}

// The hundredths of the magnitude's 15-significant-digit form, rounded a
// half away from zero, in at least three digits.
std::string_view ExactHundredths(double magnitude, HundredthsBuffer& buffer) {
    const SignificantDigits decimal = FifteenSignificantDigits(magnitude);
    // Digits before the cut: those of the whole part and two decimals.
    const int kept = decimal.exponent + 3;
    char* const end = buffer.data() + buffer.size();
    char* first = end - std::max(kept, 1);
    if (kept <= 0) {
        *first = kept == 0 && decimal.digits[0] >= '5' ? '1' : '0';
    } else {
        const auto length = static_cast<std::size_t>(kept);
        const std::size_t copied = std::min<std::size_t>(length, decimal.digits.size());
        std::fill(std::copy_n(decimal.digits.data(), copied, first), end, '0');
        if (length < decimal.digits.size() && decimal.digits[length] >= '5') {
            first = IncrementDigits(first, length);
        }
    }
    while (end - first < 3) {
        *--first = '0';
    }
    return {first, static_cast<std::size_t>(end - first)};
}

// Appends at least three digits of hundredths as "whole,decimals"; a value
// that shows as zero shows no sign.
void AppendHundredths(std::string& text, bool negative, std::string_view digits, char decimalSeparator) {
    if (negative && digits.find_first_not_of('0') != std::string_view::npos) {
        text += '-';
    }
    text.append(digits.data(), digits.size() - 2);
    text += decimalSeparator;
    text.append(digits.data() + digits.size() - 2, 2);
}

// "00" to "99": two digits are written at once, with half the divisions.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int value = 0; value < 100; ++value) {
        pairs[static_cast<std::size_t>(2 * value)] = static_cast<char>('0' + value / 10);
        pairs[static_cast<std::size_t>(2 * value + 1)] = static_cast<char>('0' + value % 10);
    }
    return pairs;
}();

// How many digits a whole number takes, at least one.
int DigitCount(std::uint64_t value) {
    int digits = 1;
    for (; value >= 10000; value /= 10000) digits += 4;
    return digits + (value >= 10) + (value >= 100) + (value >= 1000);
}

// The digits of a whole number at `out`, from its last digit backwards,
// two digits a step; returns their end.
inline char* WriteWholeDigits(char* out, std::uint64_t whole) {
    char* const end = out + DigitCount(whole);
    char* digit = end;
    while (whole >= 100) {
        digit -= 2;
        std::memcpy(digit, &kDigitPairs[2 * (whole % 100)], 2);
        whole /= 100;
    }
    if (whole >= 10) {
        std::memcpy(digit - 2, &kDigitPairs[2 * whole], 2);
    } else {
        digit[-1] = static_cast<char>('0' + whole);
    }
    return end;
}

// The text of a count of hundredths that fits 64 bits, written in place: a
// CSV of 10000 records formats 630000 cells, and this is most of the
// tool's time.
char* WriteQuickHundredths(char* out, bool negative, std::uint64_t hundredths, char decimalSeparator) {
    if (negative && hundredths != 0) *out++ = '-';
    out = WriteWholeDigits(out, hundredths / 100);
    *out++ = decimalSeparator;
    std::memcpy(out, &kDigitPairs[2 * (hundredths % 100)], 2);
    return out + 2;
}

// Whole numbers below this take the path of whole numbers: their
// hundredths are exact, far from a half and fit 64 bits.
constexpr double kQuickWholeLimit = 1e13;

// Doubles below 2^53 hold every whole number exactly: such a number has no
// noise to cut and is written in all its digits.
constexpr double kLargestExactWhole = 9007199254740992.0;
// Plain notation for powers of ten of the first digit from here...
constexpr int kLowestPlainExponent = -7;
// ...up to here, not included.
constexpr int kHighestPlainExponent = 21;

void AppendScientific(std::string& text, std::string_view digits, int exponent) {
    text += digits[0];
    if (digits.size() > 1) {
        text += '.';
        text.append(digits.substr(1));
    }
    // The exponent as std::to_chars writes it: a sign and at least two digits.
    text += exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
}

void AppendPlain(std::string& text, std::string_view digits, int exponent) {
    if (exponent < 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text.append(digits);
        return;
    }
    const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= wholeDigits) {
        text.append(digits);
        text.append(wholeDigits - digits.size(), '0');
        return;
    }
    text.append(digits.substr(0, wholeDigits));
    text += '.';
    text.append(digits.substr(wholeDigits));
}

}  // namespace

void AppendSignificantNumber(std::string& text, double value) {
    if (!std::isfinite(value)) return;
    if (std::fabs(value) < kLargestExactWhole && value == std::trunc(value)) {
        char digits[24];
        // -0 keeps its sign, as the shortest form of the double has it.
        if (value == 0 && std::signbit(value)) text += '-';
        text.append(digits, std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value)).ptr);
        return;
    }
    if (value < 0) text += '-';
    const SignificantDigits decimal = FifteenSignificantDigits(std::fabs(value));
    std::string_view digits(decimal.digits.data(), decimal.digits.size());
    digits = digits.substr(0, digits.find_last_not_of('0') + 1);
    if (decimal.exponent >= kLowestPlainExponent && decimal.exponent < kHighestPlainExponent) {
        AppendPlain(text, digits, decimal.exponent);
    } else {
        AppendScientific(text, digits, decimal.exponent);
    }
}

std::string SignificantNumberText(double value, char decimalSeparator) {
    std::string text;
    AppendSignificantNumber(text, value);
    // Only a plain or scientific number's one point is a decimal point.
    if (const std::size_t point = text.find('.'); point != std::string::npos) text[point] = decimalSeparator;
    return text;
}

char* WriteShortTwoDecimals(char* out, double value, char decimalSeparator) {
    const double magnitude = std::fabs(value);
    // Most cells of a record are whole (raw bytes, counters): no rounding,
    // and ".00" after their digits.
    if (magnitude < kQuickWholeLimit) {
        const auto whole = static_cast<std::uint64_t>(magnitude);
        if (static_cast<double>(whole) == magnitude) {
            if (value < 0 && whole != 0) *out++ = '-';
            out = WriteWholeDigits(out, whole);
            *out++ = decimalSeparator;
            *out++ = '0';
            *out++ = '0';
            return out;
        }
    }
    if (!std::isfinite(value)) return nullptr;
    const std::optional<std::uint64_t> hundredths = QuickHundredths(magnitude);
    return hundredths ? WriteQuickHundredths(out, value < 0, *hundredths, decimalSeparator) : nullptr;
}

void AppendTwoDecimals(std::string& text, double value, char decimalSeparator) {
    std::array<char, kShortTwoDecimalsLength> shortText;
    if (const char* end = WriteShortTwoDecimals(shortText.data(), value, decimalSeparator)) {
        text.append(shortText.data(), static_cast<std::size_t>(end - shortText.data()));
    } else if (!std::isfinite(value)) {
        text += std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    } else {
        HundredthsBuffer buffer;
        AppendHundredths(text, value < 0, ExactHundredths(std::fabs(value), buffer), decimalSeparator);
    }
}

std::string FormatTwoDecimals(double value, char decimalSeparator) {
    std::string text;
    AppendTwoDecimals(text, value, decimalSeparator);
    return text;
}

std::optional<std::string> FormatInteger(double value) {
    const double rounded = std::nearbyint(value);
    // 2^63 is the first double beyond the 64-bit range.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return std::to_string(static_cast<long long>(rounded));
}

std::optional<std::string> ChannelDisplayText(std::size_t channel, double value, char decimalSeparator) {
    const DisplayKind kind = ChannelTable::At(channel).kind;
    switch (kind) {
        case DisplayKind::TwoDecimals:
            return FormatTwoDecimals(value, decimalSeparator);
        case DisplayKind::Integer:
            return FormatInteger(value);
        case DisplayKind::AdcsStatus:
        case DisplayKind::OperatingMode:
            if (const auto name = StateName(kind, value)) return std::string(*name);
            return std::nullopt;
        case DisplayKind::MagnetorquerPolarity:
            // The box shows each sign with a space before it.
            if (const auto name = StateName(kind, value)) return " " + std::string(*name);
            return std::nullopt;
    }
    return std::nullopt;
}

std::array<std::string, kChannelCount> RecordDisplayTexts(const TelemetryRecord& record, char decimalSeparator) {
    std::array<std::string, kChannelCount> texts;
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        texts[channel] = ChannelDisplayText(channel, record.Values[channel], decimalSeparator).value_or("");
    }
    return texts;
}

}  // namespace pelorin
