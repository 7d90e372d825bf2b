/*
 * Tests the telemetry code's byte-field readers and text helpers with hand-made inputs. BufferWith
 * places bytes at a chosen FrameBuffer position, so the big-endian readers are tested at the
 * offsets they are called with. BytesToNumber is tested on its 1-based positions, its in/out end
 * argument and its error paths. The hex, padding and time helpers are checked against fixed texts,
 * including their edge cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "telemetry/ByteFields.h"
#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

FrameBuffer BufferWith(std::size_t position, std::vector<std::uint8_t> bytes) {
    FrameBuffer buffer;
    buffer.StoreAt(position, bytes);
    return buffer;
}

TEST(ReadBigEndianTest, ReadsSixteenAndThirtyTwoBitFields) {
    // Big-endian: 0x12 * 256 + 0x34 = 4660.
    EXPECT_EQ(ReadU16BE(BufferWith(30, {0x12, 0x34}), 30), 4660);
    EXPECT_EQ(ReadU16BE(BufferWith(30, {0xFF, 0xFE}), 30), 65534);
    EXPECT_EQ(ReadU32BE(BufferWith(18, {0x00, 0x00, 0x01, 0x02}), 18), 258u);
    // The on-board time passes 2^31 in 2038; the field keeps its value.
    EXPECT_EQ(ReadU32BE(BufferWith(18, {0x80, 0x00, 0x00, 0x00}), 18), 2147483648u);
    // All four bytes set gives the largest unsigned 32-bit value, with no wrap to a negative
    // number.
    EXPECT_EQ(ReadU32BE(BufferWith(18, {0xFF, 0xFF, 0xFF, 0xFF}), 18), 4294967295u);
}

TEST(BytesToNumberTest, AssemblesLeastSignificantFirstWithSignOnLastByte) {
    const std::vector<std::uint8_t> bytes{0xFE, 0xFF, 0x01};
    int end = 2;
    // Positions are 1-based and run least significant first: bytes 1..2 are 0xFE, 0xFF, which
    // gives 0xFFFE. The top bit of the last byte is set, so read signed it is -2, and read
    // unsigned it is 65534.
    EXPECT_EQ(BytesToNumber(bytes, 1, end, false), -2);
    end = 2;
    EXPECT_EQ(BytesToNumber(bytes, 1, end, true), 65534);
    // A single byte is always taken unsigned.
    const std::vector<std::uint8_t> single{0xFF};
    end = 1;
    EXPECT_EQ(BytesToNumber(single, 1, end, false), 255);
}

TEST(BytesToNumberTest, EndZeroRunsToLastPositionAndIsPassedBack) {
    const std::vector<std::uint8_t> bytes{0x01, 0x02, 0x03};
    // An end of 0 means "up to the last byte"; the call writes the real end, 3, back into the
    // variable.
    int end = 0;
    EXPECT_EQ(BytesToNumber(bytes, 1, end, true), 0x030201);
    EXPECT_EQ(end, 3);
}

TEST(BytesToNumberTest, BadRangeIsReportedAndGivesMinusOne) {
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
    std::vector<std::string> messages;
    const RangeErrorSink sink = [&](std::string_view message) { messages.emplace_back(message); };
    int end = 2;
    // A start after the end gives -1 and one message to the sink, and so does a start below 1,
    // which makes two messages in all.
    EXPECT_EQ(BytesToNumber(bytes, 3, end, true, sink), -1);
    end = 2;
    EXPECT_EQ(BytesToNumber(bytes, -1, end, true, sink), -1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Start record can not be greater then End record...!");
}

TEST(BytesToNumberTest, PositionOutsideArrayGivesZero) {
    const std::vector<std::uint8_t> bytes{1, 2};
    int end = 5;
    // An end past the two bytes, or a start of 0 with no sink given, gives 0 instead of -1.
    EXPECT_EQ(BytesToNumber(bytes, 1, end, true), 0);
    end = 1;
    EXPECT_EQ(BytesToNumber(bytes, 0, end, true), 0);
}

TEST(HexByteTest, AlwaysTwoUpperCaseDigits) {
    EXPECT_EQ(HexByte(0x10), "10");
    EXPECT_EQ(HexByte(0x0F), "0F");
    EXPECT_EQ(HexByte(0x0A), "0A");
    EXPECT_EQ(HexByte(0xC0), "C0");
    EXPECT_EQ(HexByte(0x00), "00");
}

struct HexCase {
    const char* text;
    std::int32_t value;
};

class HexToLongTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexToLongTest, SpellsTheNumber) { EXPECT_EQ(HexToLong(GetParam().text), GetParam().value); }

// Both 0x and &H prefixes are accepted in either case. Reading stops at the first non-hex
// character, so "1G" gives 1. Text with no digits gives 0, and nine digits, more than 32 bits
// hold, also give 0.
INSTANTIATE_TEST_SUITE_P(Texts, HexToLongTest,
                         testing::Values(HexCase{"C0", 192}, HexCase{"0xc0", 192}, HexCase{"&HC0", 192},
                                         HexCase{"&hc0", 192}, HexCase{"0XFF", 255}, HexCase{"ZZ", 0},
                                         HexCase{"", 0}, HexCase{"1G", 1}, HexCase{"0x", 0}, HexCase{"db", 219},
                                         HexCase{"7FFFFFFF", 2147483647}, HexCase{"123456789", 0}));

TEST(PadRightTest, PadsShortTextsAndKeepsLongOnes) {
    EXPECT_EQ(PadRight("V", 10), "V         ");
    EXPECT_EQ(PadRight("123456789012", 10), "123456789012");
    EXPECT_EQ(PadRight("", 3), "   ");
}

TEST(UnixTimeToDateTest, AddsSecondsWithoutTimeZone) {
    EXPECT_EQ(UnixTimeToDate(0), "1970-01-01 00:00:00");
    EXPECT_EQ(UnixTimeToDate(90), "1970-01-01 00:01:30");
    EXPECT_EQ(UnixTimeToDate(951782400), "2000-02-29 00:00:00");
    // 2^31 seconds still converts: the date text does not stop at the signed 32-bit limit.
    EXPECT_EQ(UnixTimeToDate(2147483648.0), "2038-01-19 03:14:08");
    EXPECT_EQ(UnixTimeToDate(4294967295.0), "2106-02-07 06:28:15");
    EXPECT_EQ(UnixTimeToDate(-1), "1969-12-31 23:59:59");
    // Values that cannot be a date, far too large or NaN, give an empty string instead of a date.
    EXPECT_EQ(UnixTimeToDate(1e300), "");
    EXPECT_EQ(UnixTimeToDate(std::nan("")), "");
}

}  // namespace
}  // namespace pelorin
