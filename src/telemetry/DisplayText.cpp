#include "telemetry/DisplayText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "telemetry/ChannelTable.h"

namespace pelorin {
namespace {

constexpr std::array<std::string_view, 3> kAdcsStatusTexts{"OFF", "DETUMB", "DETERM"};
constexpr std::array<std::string_view, 5> kOperatingModeTexts{"BASIC", "DETUMB", "DETERM", "SAVE", "SILENT"};

template <std::size_t N>
std::optional<std::string> StateText(const std::array<std::string_view, N>& texts, double value) {
    for (std::size_t state = 0; state < N; ++state) {
        if (value == static_cast<double>(state)) {
            return std::string(texts[state]);
        }
    }
    return std::nullopt;
}

// The three low bits, highest first: a clear bit gives " +", a set bit " -".
std::optional<std::string> PolarityText(double value) {
    for (int state = 0; state < 8; ++state) {
        if (value == static_cast<double>(state)) {
            std::string text;
            for (int bit = 2; bit >= 0; --bit) {
                text += (state >> bit) & 1 ? " -" : " +";
            }
            return text;
        }
    }
    return std::nullopt;
}

// Decimal digits of |value| rounded to 15 significant digits, with the
// power of ten of the first digit.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

DecimalDigits SignificantDigits(double magnitude) {
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", magnitude);
    DecimalDigits result;
    const char* cursor = text;
    for (; *cursor != 'e'; ++cursor) {
        if (*cursor != '.') result.digits += *cursor;
    }
    result.exponent = std::atoi(cursor + 1);
    return result;
}

// Adds one unit at the last digit of a string of decimal digits.
void IncrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

}  // namespace

std::string FormatTwoDecimals(double value, char decimalSeparator) {
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    }
    const bool negative = value < 0;
    const DecimalDigits decimal = SignificantDigits(std::fabs(value));
    // Digits kept: those of the whole part and two decimals.
    const int keep = decimal.exponent + 3;
    std::string kept;
    if (keep > 0) {
        kept = decimal.digits.substr(0, static_cast<std::size_t>(std::min(keep, 15)));
        kept.append(static_cast<std::size_t>(std::max(0, keep - 15)), '0');
        if (keep < 15 && decimal.digits[static_cast<std::size_t>(keep)] >= '5') {
            IncrementDigits(kept);
        }
    } else if (keep == 0 && decimal.digits[0] >= '5') {
        kept = "1";
    }
    while (kept.size() < 3) {
        kept.insert(kept.begin(), '0');
    }
    // A value that rounds to zero shows no sign.
    const bool showsSign = negative && kept.find_first_not_of('0') != std::string::npos;
    std::string text = showsSign ? "-" : "";
    text.append(kept, 0, kept.size() - 2);
    text += decimalSeparator;
    text.append(kept, kept.size() - 2, 2);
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
    switch (ChannelTable::At(channel).kind) {
        case DisplayKind::TwoDecimals:
            return FormatTwoDecimals(value, decimalSeparator);
        case DisplayKind::Integer:
            return FormatInteger(value);
        case DisplayKind::AdcsStatus:
            return StateText(kAdcsStatusTexts, value);
        case DisplayKind::OperatingMode:
            return StateText(kOperatingModeTexts, value);
        case DisplayKind::MagnetorquerPolarity:
            return PolarityText(value);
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
