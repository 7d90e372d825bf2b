/*
 * Tests the text forms of channel values. FormatTwoDecimals is checked against fixed cases and
 * against a plain integer-arithmetic reference over large value tables: real decoder outputs,
 * decimal halves and their neighbouring doubles, edge magnitudes, and random values. Further tests
 * check that the C library's locale does not change the output, FormatInteger's half-to-even
 * rounding, named states per channel, significant-digit text, whole-record display texts, and that
 * SystemErrorText stays in English.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include "telemetry/ChannelValues.h"
#include "telemetry/DisplayText.h"
#include "telemetry/SystemError.h"

namespace pelorin {
namespace {

// One fixed case: the input value, the decimal separator to use and the exact expected text.
struct TwoDecimalCase {
    double value;
    char separator;
    const char* text;
};

class FormatTwoDecimalsTest : public testing::TestWithParam<TwoDecimalCase> {};

TEST_P(FormatTwoDecimalsTest, RoundsToTwoDecimals) {
    EXPECT_EQ(FormatTwoDecimals(GetParam().value, GetParam().separator), GetParam().text);
}

// The double nearest 2.675 lies slightly below it, yet "2.68" is expected, so rounding works on
// the value's 15 significant digits rather than on the exact binary value. -0.001 is expected as
// "0.00", with no minus sign on a zero result.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatTwoDecimalsTest,
    testing::Values(TwoDecimalCase{12.346, '.', "12.35"}, TwoDecimalCase{7, '.', "7.00"},
                    TwoDecimalCase{7, ',', "7,00"}, TwoDecimalCase{9.773327188, '.', "9.77"},
                    TwoDecimalCase{0.238, '.', "0.24"}, TwoDecimalCase{-0.35487536657, '.', "-0.35"}, TwoDecimalCase{-0.355, '.', "-0.36"},
                    TwoDecimalCase{-0.3554, ',', "-0,36"}, TwoDecimalCase{0.005, '.', "0.01"},
                    TwoDecimalCase{2.675, '.', "2.68"}, TwoDecimalCase{1.005, '.', "1.01"},
                    TwoDecimalCase{0.999, '.', "1.00"}, TwoDecimalCase{99.995, '.', "100.00"},
                    TwoDecimalCase{0, '.', "0.00"}, TwoDecimalCase{-0.001, '.', "0.00"},
                    TwoDecimalCase{0.0049, '.', "0.00"}, TwoDecimalCase{1776767400, '.', "1776767400.00"},
                    TwoDecimalCase{4294967295.0, '.', "4294967295.00"}, TwoDecimalCase{-1443.625, '.', "-1443.63"},
                    TwoDecimalCase{1e20, '.', "100000000000000000000.00"}, TwoDecimalCase{1e-300, '.', "0.00"}));

// Both calls append to the same string. NaN is expected as "NaN" whatever the separator is.
TEST(AppendTwoDecimalsTest, AppendsToTheTextItIsGiven) {
    std::string text = "x;";
    AppendTwoDecimals(text, -2.675, ',');
    AppendTwoDecimals(text, std::nan(""), '.');
    EXPECT_EQ(text, "x;-2,68NaN");
}

// The rounding rule the plain way, in whole numbers: the magnitude's 15
// significant digits M and exponent e give hundredths of M * 10^(e - 12),
// rounded a half away from zero.
std::string ReferenceTwoDecimals(double value, char separator) {
    // NaN and the infinities get words instead of digits, and the sign of an infinity is kept.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char text[32];
    // Precision 14 in scientific form gives 15 significant digits, rounded from the exact double.
    // For example, 2.675 becomes "2.67500000000000e+00".
    const char* end = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 14).ptr;
    const std::string_view scientific(text, static_cast<std::size_t>(end - text));
    const std::size_t e = scientific.find('e');
    std::uint64_t mantissa = 0;
    // The digits before 'e', without the dot, form M. M has at most 15 digits, so it always fits
    // in 64 bits.
    for (const char c : scientific.substr(0, e)) {
        if (c != '.') mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The value is M * 10^(exponent - 14), so hundredths are M * 10^(exponent - 12). stoi accepts
    // the "+" that to_chars writes.
    const int exponent = std::stoi(std::string(scientific.substr(e + 1)));
    std::string hundredths;
    // From exponent 12 upward the hundredths are a whole number, so appending zeros is exact. For
    // example, 1e20 gives M = 10^14 followed by 8 zeros, which is 10^22 hundredths.
    if (exponent >= 12) {
        hundredths = std::to_string(mantissa) + std::string(static_cast<std::size_t>(exponent - 12), '0');
    } else if (exponent >= -3) {
        std::uint64_t unit = 1;
        for (int i = exponent; i < 12; ++i) unit *= 10;
        hundredths = std::to_string(mantissa / unit + (mantissa % unit >= unit - mantissa % unit ? 1 : 0));
    } else {
        // An exponent of -4 or below means a magnitude under 0.001, which is less than half a
        // hundredth and so rounds to zero.
        hundredths = "0";
    }
    while (hundredths.size() < 3) hundredths.insert(0, "0");
    // The minus sign is only added when the rounded result is nonzero.
    const bool isZero = hundredths.find_first_not_of('0') == std::string::npos;
    return (value < 0 && !isZero ? "-" : "") + hundredths.substr(0, hundredths.size() - 2) + separator +
           hundredths.substr(hundredths.size() - 2);
}

// Each centre is followed by its three nearest doubles on each side, so each centre contributes
// seven values.
std::vector<double> WithNeighbours(const std::vector<double>& centres) {
    std::vector<double> values;
    for (const double centre : centres) {
        double below = centre;
        double above = centre;
        values.push_back(centre);
        for (int step = 0; step < 3; ++step) {
            below = std::nextafter(below, -std::numeric_limits<double>::infinity());
            above = std::nextafter(above, std::numeric_limits<double>::infinity());
            values.push_back(below);
            values.push_back(above);
        }
    }
    return values;
}

// The original count is read before the loop because push_back grows the vector. Only the original
// values are negated, which doubles the size.
std::vector<double> WithNegatives(std::vector<double> values) {
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) values.push_back(-values[i]);
    return values;
}

// from_chars ignores the locale and gives the nearest double. If parsing fails, value is left at
// 0.
double ParsedDecimal(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Every value of the linear byte channels (raw 0 to 255) and of the three
// magnetorquer currents (raw 0 to 65535) as the decoder computes it.
std::vector<double> CalibratedValues() {
    // Byte channels 6 to 29 read from buffer offset 24 + channel. Every one is set to the same raw
    // byte, and values 6 to 29 are taken from the decoded result.
    std::vector<double> values;
    FrameBuffer buffer;
    for (int raw = 0; raw <= 255; ++raw) {
        for (std::size_t channel = 6; channel <= 29; ++channel) {
            buffer.Set(24 + channel, static_cast<std::uint8_t>(raw));
        }
        const auto decoded = DecodeChannelValues(buffer);
        values.insert(values.end(), decoded.begin() + 6, decoded.begin() + 30);
    }
    // Each 16-bit raw value is written high byte first at positions 91, 93 and 95. Decoded values
    // 58 to 60 are then taken, which gives 65536 × 3 values.
    for (int raw = 0; raw <= 65535; ++raw) {
        for (std::size_t position : {91, 93, 95}) {
            buffer.Set(position, static_cast<std::uint8_t>(raw >> 8));
            buffer.Set(position + 1, static_cast<std::uint8_t>(raw));
        }
        const auto decoded = DecodeChannelValues(buffer);
        values.insert(values.end(), decoded.begin() + 58, decoded.begin() + 61);
    }
    return values;
}

// Decimal halves ("w.cc5") and their nearest doubles on both sides, from
// small numbers to ones where the 15th digit is a hundredth.
std::vector<double> HalvesAndNeighbours() {
    // Each whole part is combined with cents 00 to 99 and a trailing 5, as in "2.675", and parsed
    // to its nearest double.
    std::vector<double> halves;
    for (const char* whole : {"0", "1", "2", "9", "10", "99", "100", "999", "1443", "65535", "1000000",
                              "4294967295", "123456789012", "9999999999999"}) {
        for (int cents = 0; cents < 100; ++cents) {
            const std::string text = std::string(whole) + "." + static_cast<char>('0' + cents / 10) +
                                     static_cast<char>('0' + cents % 10) + "5";
            halves.push_back(ParsedDecimal(text));
        }
    }
    // Every seventh thousandth from 0 up to just below 100.
    for (int thousandths = 0; thousandths < 100000; thousandths += 7) {
        halves.push_back(thousandths / 1000.0);
    }
    return WithNegatives(WithNeighbours(halves));
}

// Carries into a new digit, the 15-digit cut, values near zero and
// magnitudes where hundredths no longer fit 64 bits.
std::vector<double> EdgeMagnitudes() {
    // The list includes 2^63 and 2^64, around which hundredths no longer fit 64 bits, as well as
    // the smallest subnormal, the largest double, infinity and NaN.
    const double denormal = std::numeric_limits<double>::denorm_min();
    return WithNegatives(WithNeighbours(
        {0.0, 0.995, 9.995, 99.995, 999.995, 0.005, 0.004999999999999999, 0.0049999, 0.125, 2.675, 1.005,
         0.0999999999999999, 9.9999999999999, 99999999999999.99, 999999999999999.9, 4503599627370495.5,
         9007199254740992.0, 1e13, 1e15, 1e17, 9223372036854775808.0, 18446744073709551616.0, 1e20, 1e300,
         std::numeric_limits<double>::max(), 1e-300, std::numeric_limits<double>::min(), denormal, 1000 * denormal,
         std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}));
}

// Random bit patterns over every exponent, and random values in the range
// of the channels with up to six decimals.
std::vector<double> RandomValues() {
    // The fixed seed makes every run build the same values, so a reported mismatch can be
    // reproduced.
    std::mt19937_64 random(2016);
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) {
        // Random bits cover every exponent, so NaNs, infinities and subnormals also turn up.
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    // Whole millionths up to ±10^10, divided by 1e6, give values within ±10000 with up to six
    // decimals.
    std::uniform_int_distribution<std::int64_t> millionths(-10'000'000'000, 10'000'000'000);
    for (int i = 0; i < 100000; ++i) {
        values.push_back(static_cast<double>(millionths(random)) / 1e6);
    }
    return values;
}

// The table holds a builder function rather than the values, so each table is only built when its
// own test runs.
struct CaseTable {
    const char* name;
    std::vector<double> (*values)();
};

// Lets gtest show the table's name in test output instead of the struct's bytes.
void PrintTo(const CaseTable& table, std::ostream* out) { *out << table.name; }

class MatchesReferenceTest : public testing::TestWithParam<CaseTable> {};

// Even indices use '.' and odd ones ','. Every mismatch is counted, but only the first ten are
// described.
TEST_P(MatchesReferenceTest, GivesTheSameTextAsThePlainRule) {
    const std::vector<double> values = GetParam().values();
    std::size_t mismatches = 0;
    std::string examples;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const char separator = i % 2 == 0 ? '.' : ',';
        const std::string expected = ReferenceTwoDecimals(values[i], separator);
        const std::string actual = FormatTwoDecimals(values[i], separator);
        if (actual != expected && ++mismatches <= 10) {
            char hex[40];
            *std::to_chars(hex, hex + sizeof hex - 1, values[i], std::chars_format::hex).ptr = '\0';
            examples += std::string(" ") + hex + " gave " + actual + " for " + expected + ";";
        }
    }
    // Stops an empty table from passing with zero mismatches.
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(mismatches, 0u) << examples;
}

INSTANTIATE_TEST_SUITE_P(Tables, MatchesReferenceTest,
                         testing::Values(CaseTable{"Calibrated", CalibratedValues},
                                         CaseTable{"Halves", HalvesAndNeighbours},
                                         CaseTable{"Edges", EdgeMagnitudes}, CaseTable{"Random", RandomValues}),
                         [](const testing::TestParamInfo<CaseTable>& table) { return std::string(table.param.name); });

// Sets the C library's locale for the scope and puts "C" back afterwards.
class ScopedCLocale {
public:
    // setlocale returns null when the locale is not installed. The destructor restores "C" either
    // way.
    explicit ScopedCLocale(const char* name) : active_(std::setlocale(LC_ALL, name) != nullptr) {}
    ~ScopedCLocale() { std::setlocale(LC_ALL, "C"); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;
    bool Active() const { return active_; }

private:
    bool active_;
};

// A Qt application sets the C library's locale from the environment.
TEST(FormatTwoDecimalsTest, IgnoresTheCLibrarysDecimalComma) {
    // The expected texts are produced in the "C" locale first, then compared value by value after
    // switching to a locale whose decimal point is a comma.
    const std::vector<double> values = EdgeMagnitudes();
    std::vector<std::string> inC;
    for (const double value : values) inC.push_back(FormatTwoDecimals(value, '.'));

    const ScopedCLocale german("de_DE.UTF-8");
    // GTEST_SKIP leaves the test, and the guard's destructor still restores "C".
    if (!german.Active()) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(FormatTwoDecimals(values[i], '.'), inC[i]) << "value " << i;
    }
    EXPECT_EQ(FormatTwoDecimals(8.14, ','), "8,14");
    EXPECT_EQ(FormatTwoDecimals(-1443.625, '.'), "-1443.63");
}

// Ties go to the even integer: 2.5 gives "2", 3.5 gives "4" and -2.5 gives "-2". The test expects
// no text for NaN or for 1e19.
TEST(FormatIntegerTest, RoundsHalfToEven) {
    EXPECT_EQ(FormatInteger(2.5), "2");
    EXPECT_EQ(FormatInteger(3.5), "4");
    EXPECT_EQ(FormatInteger(-2.5), "-2");
    EXPECT_EQ(FormatInteger(2.51), "3");
    EXPECT_EQ(FormatInteger(4294967295.0), "4294967295");
    EXPECT_EQ(FormatInteger(std::nan("")), std::nullopt);
    EXPECT_EQ(FormatInteger(1e19), std::nullopt);
}

// A channel with named states. text is nullopt when the value is expected to have no name,
// including a non-integer such as 1.5.
struct StateCase {
    std::size_t channel;
    double value;
    std::optional<std::string> text;
};

class NamedStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(NamedStateTest, ShowsTheStateOrNothing) {
    EXPECT_EQ(ChannelDisplayText(GetParam().channel, GetParam().value, '.'), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    States, NamedStateTest,
    testing::Values(StateCase{3, 0, "OFF"}, StateCase{3, 1, "DETUMB"}, StateCase{3, 2, "DETERM"},
                    StateCase{3, 3, std::nullopt}, StateCase{4, 0, "BASIC"}, StateCase{4, 3, "SAVE"},
                    StateCase{4, 4, "SILENT"}, StateCase{4, 7, std::nullopt}, StateCase{4, 1.5, std::nullopt},
                    StateCase{31, 0, " + + +"}, StateCase{31, 1, " + + -"}, StateCase{31, 5, " - + -"},
                    StateCase{31, 6, " - - +"}, StateCase{31, 7, " - - -"}, StateCase{31, 8, std::nullopt}));

// Channels 6 and 58 get two decimals with the given separator. Channels 0 and 49 get whole
// numbers, and 49 turns 2.5 into "2" by half-to-even.
TEST(ChannelDisplayTextTest, FollowsEachChannelsKind) {
    EXPECT_EQ(ChannelDisplayText(6, 9.773327188, ','), "9,77");
    EXPECT_EQ(ChannelDisplayText(58, 0.147, '.'), "0.15");
    EXPECT_EQ(ChannelDisplayText(0, 1776767400, '.'), "1776767400");
    EXPECT_EQ(ChannelDisplayText(49, 2.5, '.'), "2");
}

// The example keeps 10 significant digits, turning 13.758897379999999 into "13,75889738". Small
// values switch to exponent form, as in "1,5e-08".
TEST(SignificantNumberTextTest, TellsTheRawValueWithTheGivenSeparator) {
    EXPECT_EQ(SignificantNumberText(13.758897379999999, ','), "13,75889738");
    EXPECT_EQ(SignificantNumberText(13.758897379999999, '.'), "13.75889738");
    EXPECT_EQ(SignificantNumberText(1776767400, ','), "1776767400");
    EXPECT_EQ(SignificantNumberText(1.5e-8, ','), "1,5e-08");
    EXPECT_EQ(SignificantNumberText(-2, ','), "-2");
}

// A default record holds zeros. Value 9 on channel 3 has no state name, so its text is expected to
// be empty rather than a number.
TEST(RecordDisplayTextsTest, UnknownStateGivesEmptyText) {
    TelemetryRecord record;
    record.Values[3] = 9;
    record.Values[4] = 3;
    const auto texts = RecordDisplayTexts(record, '.');
    EXPECT_EQ(texts[3], "");
    EXPECT_EQ(texts[4], "SAVE");
    EXPECT_EQ(texts[6], "0.00");
    EXPECT_EQ(texts[31], " + + +");
}

TEST(SystemErrorTextTest, IsEnglishWhateverTheMessagesLocale) {
    // Only LC_MESSAGES is switched, and it is put back to "C" right after the call, before any
    // check can fail.
    const char* german = std::setlocale(LC_MESSAGES, "de_DE.UTF-8");
    if (german == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    const std::string missing = SystemErrorText(ENOENT);
    std::setlocale(LC_MESSAGES, "C");
    EXPECT_EQ(missing, "No such file or directory");
    // ENOSPC is expected to give its own wording, "disk full".
    EXPECT_EQ(SystemErrorText(ENOSPC), "disk full");
}

}  // namespace
}  // namespace pelorin
