/*
 * Tests DecodeChannelValues on frames built with synth::TelemetryFrame. It checks that each linear
 * byte channel applies its slope and offset, that raw channels keep their field values, and that
 * the three magnetorquer currents follow their two-level formula. The rounding tests go further:
 * for every raw value they compare the decoded value with the same formula evaluated one rounded
 * operation at a time. They also require at least one raw where a fused multiply-add would differ,
 * so the comparison can tell the two apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/CaptureSynth.h"
#include "telemetry/ChannelValues.h"

namespace pelorin {
namespace {

// Store places the built frame in a fresh buffer, so every byte the test does not set is 0.
std::array<double, kChannelCount> Decode(const synth::TelemetryFrame& frame) {
    FrameBuffer buffer;
    buffer.Store(frame.Build());
    return DecodeChannelValues(buffer);
}

// A linear byte channel: value = slope per count * raw + offset.
struct LinearCase {
    std::size_t channel;
    double slope;
    double offset;
};

class LinearChannelTest : public testing::TestWithParam<LinearCase> {};

TEST_P(LinearChannelTest, AppliesSlopeAndOffsetToTheRawByte) {
    const LinearCase& c = GetParam();
    // The raws cover both ends of the byte, 173 and 174 next to each other, and values in between.
    for (const int raw : {0, 1, 100, 173, 174, 255}) {
        synth::TelemetryFrame frame;
        // A linear channel's raw byte sits at frame offset channel + 6; for example, channel 6 is
        // read from offset 12.
        frame.Byte(c.channel + 6, static_cast<std::uint8_t>(raw));
        EXPECT_NEAR(Decode(frame)[c.channel], c.slope * raw + c.offset, 1e-9) << "raw " << raw;
    }
}

// Channels 15 and 16 are absent: they are raw channels, checked in
// RawChannelsKeepTheirFieldValues.
INSTANTIATE_TEST_SUITE_P(
    ByteChannels, LinearChannelTest,
    testing::Values(LinearCase{6, -0.03804, 9.773327188}, LinearCase{7, -0.03804, 9.773327188},
                    LinearCase{8, -0.086518792, 25.13548953}, LinearCase{9, -0.085273128, 24.84440402},
                    LinearCase{10, -0.086850136, 25.21372986}, LinearCase{11, -28.704788008, 5703.865062},
                    LinearCase{12, -22.605890396, 4502.486962}, LinearCase{13, -13.600601652, 3078.908564},
                    LinearCase{14, -13.600601652, 3078.908564}, LinearCase{17, -21.53323256, 4282.822877},
                    LinearCase{18, -11.281555932, 2217.040073}, LinearCase{19, -10.930576072, 2150.468735},
                    LinearCase{20, -10.617454296, 2112.140048}, LinearCase{21, -10.098920308, 2012.780257},
                    LinearCase{22, -10.15557202, 2016.431474}, LinearCase{23, -1.3036, 132.169},
                    LinearCase{24, -1.3036, 132.169}, LinearCase{25, -0.5930596285435, 102.8375},
                    LinearCase{26, -0.5930596285435, 102.8375}, LinearCase{27, -0.5930596285435, 102.8375},
                    LinearCase{28, -0.5930596285435, 102.8375}, LinearCase{29, -0.5930596285435, 102.8375}));

TEST(CalibrationTest, KnownValuesOfTheBatteryAndPanelTemperature) {
    synth::TelemetryFrame frame;
    frame.Byte(12, 100).Byte(13, 0).Byte(31, 173).Byte(32, 174);
    const auto values = Decode(frame);
    // Raw 100 on channel 6: -0.03804 * 100 + 9.773327188 = 5.969327188. Offset 13 is raw 0, so
    // channel 7 is its offset alone.
    EXPECT_NEAR(values[6], 5.969327188, 1e-12);
    EXPECT_DOUBLE_EQ(values[7], 9.773327188);
    // Channel 25 at raw 173: 102.8375 - 0.5930596285 * 173 ≈ 0.2382. Channel 26 at raw 174 is one
    // slope lower, ≈ -0.3549.
    EXPECT_NEAR(values[25], 0.238, 0.001);
    EXPECT_NEAR(values[26], -0.355, 0.001);
}

TEST(CalibrationTest, RawChannelsKeepTheirFieldValues) {
    synth::TelemetryFrame frame;
    // Offsets 0 and 4 hold the 32-bit and 16-bit fields of channels 0 and 1. Bytes 6 and 9 to 11
    // feed channels 2 to 5. Bytes 7 and 8 are set but not checked here.
    frame.U32(0, 0xFFFFFFFF).U16(4, 0xBEEF).Byte(6, 7).Byte(7, 0xEE).Byte(8, 0xEE).Byte(9, 2).Byte(10, 4).Byte(11, 255);
    frame.Byte(21, 1).Byte(22, 0);
    // Bytes 36 to 54 map one to one onto channels 30 to 48, and the 16-bit fields from 55 onto
    // channels 49 to 57.
    for (std::size_t j = 0; j <= 18; ++j) frame.Byte(36 + j, static_cast<std::uint8_t>(200 + j));
    for (std::size_t j = 0; j <= 8; ++j) frame.U16(55 + 2 * j, static_cast<std::uint16_t>(60000 + j));
    frame.U16(79, 12345).U16(81, 65535);
    const auto values = Decode(frame);
    // The full 32-bit field value survives as a double, with no sign.
    EXPECT_EQ(values[0], 4294967295.0);
    EXPECT_EQ(values[1], 0xBEEF);
    EXPECT_EQ(values[2], 7);
    EXPECT_EQ(values[3], 2);
    EXPECT_EQ(values[4], 4);
    EXPECT_EQ(values[5], 255);
    EXPECT_EQ(values[15], 1);
    EXPECT_EQ(values[16], 0);
    for (std::size_t j = 0; j <= 18; ++j) EXPECT_EQ(values[30 + j], 200 + j) << "channel " << 30 + j;
    for (std::size_t j = 0; j <= 8; ++j) EXPECT_EQ(values[49 + j], 60000 + j) << "channel " << 49 + j;
    EXPECT_EQ(values[61], 12345);
    EXPECT_EQ(values[62], 65535);
}

struct MagnetorquerCase {
    std::size_t channel;
    std::uint16_t raw;
    double expected;
};

class MagnetorquerCurrentTest : public testing::TestWithParam<MagnetorquerCase> {};

TEST_P(MagnetorquerCurrentTest, FollowsTheWrittenOrderOfOperations) {
    const MagnetorquerCase& c = GetParam();
    synth::TelemetryFrame frame;
    // Each current channel's 16-bit field starts at 73, two bytes per channel after 58.
    frame.U16(73 + 2 * (c.channel - 58), c.raw);
    EXPECT_DOUBLE_EQ(Decode(frame)[c.channel], c.expected);
}

// Each channel is checked at raw 0, a mid value and 65535, using the same expression the decoder
// is expected to evaluate, so EXPECT_DOUBLE_EQ can hold.
INSTANTIATE_TEST_SUITE_P(
    Channels, MagnetorquerCurrentTest,
    testing::Values(MagnetorquerCase{58, 0, (0.0103 * 1226.7 - 5.3196) / 49.6},
                    MagnetorquerCase{58, 1000, (0.0103 * (-1.2228 * 1000 + 1226.7) - 5.3196) / 49.6},
                    MagnetorquerCase{58, 65535, (0.0103 * (-1.2228 * 65535 + 1226.7) - 5.3196) / 49.6},
                    MagnetorquerCase{59, 0, (-0.0102 * 1211.2 + 5.2434) / 48.3},
                    MagnetorquerCase{59, 1014, (-0.0102 * (-1.194 * 1014 + 1211.2) + 5.2434) / 48.3},
                    MagnetorquerCase{59, 65535, (-0.0102 * (-1.194 * 65535 + 1211.2) + 5.2434) / 48.3},
                    MagnetorquerCase{60, 0, (-0.0103 * 1193 + 5.2994) / 47.9},
                    MagnetorquerCase{60, 1028, (-0.0103 * (-1.1606 * 1028 + 1193) + 5.2994) / 47.9},
                    MagnetorquerCase{60, 65535, (-0.0103 * (-1.1606 * 65535 + 1193) + 5.2994) / 47.9}));

// The calibrations evaluated one rounded operation at a time, in the
// written order: volatile keeps this file's compiler from fusing them.
double TwoStepLinear(const LinearCase& c, double raw) {
    const volatile double scaled = c.slope * raw;
    return scaled + c.offset;
}

// One rounding instead of two, giving the result a decoder would get if the multiply and add were
// fused.
double FusedLinear(const LinearCase& c, double raw) { return std::fma(c.slope, raw, c.offset); }

// value = (factor * (slope * raw + offset) + shift) / divisor
struct CurrentCalibration {
    std::size_t channel;
    double slope;
    double offset;
    double factor;
    double shift;
    double divisor;
};

double TwoStepCurrent(const CurrentCalibration& c, double raw) {
    const volatile double scaled = c.slope * raw;
    const volatile double counts = scaled + c.offset;
    const volatile double weighted = c.factor * counts;
    const volatile double shifted = weighted + c.shift;
    return shifted / c.divisor;
}

double FusedCurrent(const CurrentCalibration& c, double raw) {
    // Both multiply-adds are fused, so this can differ from TwoStepCurrent at either level.
    return std::fma(c.factor, std::fma(c.slope, raw, c.offset), c.shift) / c.divisor;
}

// Raws where the decoded value is not the two-step value, and raws where a
// fused multiply-add would give another value than two steps: the test
// only means something where the second list is not empty.
struct RoundingCheck {
    std::vector<int> wrong;
    std::vector<int> fusedDiffers;
};

// Raws are collected rather than asserted one by one, so a failure reports all of them together
// with how many raws could show a difference.
void CheckRaw(RoundingCheck& check, int raw, double decoded, double twoStep, double fused) {
    if (decoded != twoStep) check.wrong.push_back(raw);
    if (fused != twoStep) check.fusedDiffers.push_back(raw);
}

TEST_P(LinearChannelTest, KeepsTheRoundingOfEachOperation) {
    const LinearCase& c = GetParam();
    RoundingCheck check;
    FrameBuffer buffer;
    for (int raw = 0; raw <= 255; ++raw) {
        // Set writes the channel's byte straight into the reused buffer. 24 + channel is the same
        // byte that Byte(channel + 6) fills in a built frame.
        buffer.Set(24 + c.channel, static_cast<std::uint8_t>(raw));
        const double decoded = DecodeChannelValues(buffer)[c.channel];
        CheckRaw(check, raw, decoded, TwoStepLinear(c, raw), FusedLinear(c, raw));
    }
    // If no raw separates fused from two-step, an empty wrong list would prove nothing, so that
    // case fails as well.
    EXPECT_FALSE(check.fusedDiffers.empty());
    EXPECT_EQ(check.wrong, std::vector<int>{}) << "of " << check.fusedDiffers.size() << " raws that tell fused from two-step";
}

class CurrentRoundingTest : public testing::TestWithParam<CurrentCalibration> {};

TEST_P(CurrentRoundingTest, KeepsTheRoundingOfEachOperation) {
    const CurrentCalibration& c = GetParam();
    // The 16-bit field sits 18 bytes further in the buffer than its frame offset, 73 + 2 *
    // (channel - 58); it is written high byte first.
    const std::size_t position = 91 + 2 * (c.channel - 58);
    RoundingCheck check;
    FrameBuffer buffer;
    // All 65536 raws are tried for each of the three channels.
    for (int raw = 0; raw <= 65535; ++raw) {
        buffer.Set(position, static_cast<std::uint8_t>(raw >> 8));
        buffer.Set(position + 1, static_cast<std::uint8_t>(raw));
        const double decoded = DecodeChannelValues(buffer)[c.channel];
        CheckRaw(check, raw, decoded, TwoStepCurrent(c, raw), FusedCurrent(c, raw));
    }
    EXPECT_FALSE(check.fusedDiffers.empty());
    EXPECT_EQ(check.wrong.size(), 0u) << "first wrong raw " << (check.wrong.empty() ? -1 : check.wrong.front());
}

// Same constants as the magnetorquer cases: slope and offset give counts, then factor, shift and
// divisor give the current.
INSTANTIATE_TEST_SUITE_P(Channels, CurrentRoundingTest,
                         testing::Values(CurrentCalibration{58, -1.2228, 1226.7, 0.0103, -5.3196, 49.6},
                                         CurrentCalibration{59, -1.194, 1211.2, -0.0102, 5.2434, 48.3},
                                         CurrentCalibration{60, -1.1606, 1193, -0.0103, 5.2994, 47.9}));

TEST(CalibrationTest, ChannelFiftyEightOfZeroIsAboutPointOneFourSeven) {
    // Raw 0 on channel 58: (0.0103 * 1226.7 - 5.3196) / 49.6 = 7.31541 / 49.6 ≈ 0.14749.
    EXPECT_NEAR(Decode(synth::TelemetryFrame())[58], 0.147, 0.0005);
}

}  // namespace
}  // namespace pelorin
