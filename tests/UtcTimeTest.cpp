#include <gtest/gtest.h>

#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

constexpr std::int64_t kSecond = 1000000;
// 2026-04-21 10:30:00 UTC.
constexpr std::int64_t kPass = 1776767400 * kSecond;

struct ParseCase {
    const char* text;
    std::optional<std::int64_t> microseconds;
};

class ParseUtcTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseUtcTest, ReadsIsoTimesAsUtc) { EXPECT_EQ(ParseUtcMicroseconds(GetParam().text), GetParam().microseconds); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseUtcTest,
    testing::Values(ParseCase{"2026-04-21 10:30:00", kPass}, ParseCase{"2026-04-21T10:30:00Z", kPass},
                    ParseCase{"2026-04-21T10:30:00z", kPass}, ParseCase{"2026-04-21T10:30:00.25Z", kPass + 250000},
                    ParseCase{"2026-04-21T10:30:00.1234567", kPass + 123456},
                    ParseCase{"2026-04-21T12:30:00+02:00", kPass}, ParseCase{"2026-04-21T05:00:00-0530", kPass},
                    ParseCase{"2026-04-21T11:30:00+01", kPass}, ParseCase{"1970-01-01T00:00:00Z", 0},
                    ParseCase{"1969-12-31T23:59:59Z", -kSecond}, ParseCase{"2024-02-29 00:00:00", 1709164800 * kSecond},
                    ParseCase{"2023-02-29 00:00:00", std::nullopt}, ParseCase{"2026-13-01 00:00:00", std::nullopt},
                    ParseCase{"2026-04-31 00:00:00", std::nullopt}, ParseCase{"2026-04-21 24:00:00", std::nullopt},
                    ParseCase{"2026-04-21 10:60:00", std::nullopt}, ParseCase{"2026-04-21 10:30:60", std::nullopt},
                    ParseCase{"2026-04-21", std::nullopt}, ParseCase{"2026-04-21_10:30:00", std::nullopt},
                    ParseCase{"2026-04-21 10:30:00 ", std::nullopt}, ParseCase{"2026-04-21T10:30:00.Z", std::nullopt},
                    ParseCase{"2026-04-21T10:30:00+2:00", std::nullopt}, ParseCase{"0000-01-01 00:00:00", std::nullopt},
                    ParseCase{"2026-4-21 10:30:00", std::nullopt}, ParseCase{"+026-04-21 10:30:00", std::nullopt},
                    ParseCase{"", std::nullopt}));

TEST(UtcTimeTest, StampsAndIsoTimesOfTheSameInstant) {
    struct Case {
        std::int64_t microseconds;
        const char* stamp;
    };
    for (const Case& c : {Case{kPass, "2026-04-21 10:30:00"}, Case{kPass + 999999, "2026-04-21 10:30:00"},
                          Case{-1, "1969-12-31 23:59:59"}, Case{0, "1970-01-01 00:00:00"},
                          Case{951782400LL * kSecond, "2000-02-29 00:00:00"},
                          Case{253402300799LL * kSecond, "9999-12-31 23:59:59"},
                          Case{253402300800LL * kSecond, ""}}) {
        EXPECT_EQ(StampOfMicroseconds(c.microseconds), c.stamp) << c.microseconds;
        if (*c.stamp != '\0') {
            EXPECT_EQ(StampMicroseconds(c.stamp), c.microseconds / kSecond * kSecond - (c.microseconds < 0 ? kSecond : 0));
        }
    }
    EXPECT_EQ(IsoTimeOfStamp("2026-04-21 10:30:00"), "2026-04-21T10:30:00Z");
    for (const char* notAStamp : {"", "2026-04-21T10:30:00", "2026-04-21 10:30:00Z", "hello", "2026-04-21 10:3"}) {
        EXPECT_EQ(IsoTimeOfStamp(notAStamp), "") << notAStamp;
        EXPECT_FALSE(StampMicroseconds(notAStamp).has_value()) << notAStamp;
    }
}

// Every date box reads one way: a date alone is its whole day, a time is
// read as the ISO parser reads it, anything else is no time.
TEST(UtcTimeTest, TypedTimesAreDatesOrTimesForEitherEndOfARange) {
    constexpr std::int64_t kDay = 86400 * kSecond;
    const std::int64_t dayStart = kPass - (10 * 3600 + 30 * 60) * kSecond;
    struct Case {
        const char* text;
        std::optional<std::int64_t> start;
        std::optional<std::int64_t> end;
    };
    for (const Case& c : {Case{"2026-04-21", dayStart, dayStart + kDay - 1},
                          Case{" 2026-04-21 ", dayStart, dayStart + kDay - 1},
                          Case{"2026-04-21 10:30:00", kPass, kPass}, Case{"2026-04-21T10:30:00Z", kPass, kPass},
                          Case{"1969-12-31", -kDay, -1}, Case{"15.03.2026", std::nullopt, std::nullopt},
                          Case{"2026-02-30", std::nullopt, std::nullopt}, Case{"", std::nullopt, std::nullopt},
                          Case{"2026-04-21 10", std::nullopt, std::nullopt}}) {
        EXPECT_EQ(ParseTypedTime(c.text, RangeEnd::Start), c.start) << c.text;
        EXPECT_EQ(ParseTypedTime(c.text, RangeEnd::End), c.end) << c.text;
    }
}

}  // namespace
}  // namespace pelorin
