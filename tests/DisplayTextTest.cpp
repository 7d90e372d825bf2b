#include <gtest/gtest.h>

#include <cmath>

#include "telemetry/DisplayText.h"

namespace pelorin {
namespace {

struct TwoDecimalCase {
    double value;
    char separator;
    const char* text;
};

class FormatTwoDecimalsTest : public testing::TestWithParam<TwoDecimalCase> {};

TEST_P(FormatTwoDecimalsTest, RoundsToTwoDecimals) {
    EXPECT_EQ(FormatTwoDecimals(GetParam().value, GetParam().separator), GetParam().text);
}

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

TEST(FormatIntegerTest, RoundsHalfToEven) {
    EXPECT_EQ(FormatInteger(2.5), "2");
    EXPECT_EQ(FormatInteger(3.5), "4");
    EXPECT_EQ(FormatInteger(-2.5), "-2");
    EXPECT_EQ(FormatInteger(2.51), "3");
    EXPECT_EQ(FormatInteger(4294967295.0), "4294967295");
    EXPECT_EQ(FormatInteger(std::nan("")), std::nullopt);
    EXPECT_EQ(FormatInteger(1e19), std::nullopt);
}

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

TEST(ChannelDisplayTextTest, FollowsEachChannelsKind) {
    EXPECT_EQ(ChannelDisplayText(6, 9.773327188, ','), "9,77");
    EXPECT_EQ(ChannelDisplayText(58, 0.147, '.'), "0.15");
    EXPECT_EQ(ChannelDisplayText(0, 1776767400, '.'), "1776767400");
    EXPECT_EQ(ChannelDisplayText(49, 2.5, '.'), "2");
}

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

}  // namespace
}  // namespace pelorin
