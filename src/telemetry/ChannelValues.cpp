#include "telemetry/ChannelValues.h"

#include "telemetry/ByteFields.h"

namespace pelorin {
namespace {

struct LinearCalibration {
    double k;
    double offset;
};

// Channels 6 to 29, each one byte at position 24 + channel.
// Channels 15 and 16 are raw and marked by k = 0 with a zero offset.
constexpr LinearCalibration kByteCalibrations[] = {
    {0.00951, 9.773327188},          // 6 Battery 1 Volt
    {0.00951, 9.773327188},          // 7 Battery 2 Volt
    {0.021629698, 25.13548953},      // 8 Panel X Volt
    {0.021318282, 24.84440402},      // 9 Panel Y Volt
    {0.021712534, 25.21372986},      // 10 Panel Z Volt
    {7.176197002, 5703.865062},      // 11 Bus 5V Curr
    {5.651472599, 4502.486962},      // 12 Bus 3V3 Curr
    {3.400150413, 3078.908564},      // 13 Battery 1 Curr
    {3.400150413, 3078.908564},      // 14 Battery 2 Curr
    {0, 0},                          // 15 Batt 1 Curr Dir (raw)
    {0, 0},                          // 16 Batt 2 Curr Dir (raw)
    {5.38330814, 4282.822877},       // 17 Battery Bus Curr
    {2.820388983, 2217.040073},      // 18 Panel +X Curr
    {2.732644018, 2150.468735},      // 19 Panel +Y Curr
    {2.654363574, 2112.140048},      // 20 Panel -Y Curr
    {2.524730077, 2012.780257},      // 21 Panel +Z Curr
    {2.538893005, 2016.431474},      // 22 Panel -Z Curr
    {0.3259, 132.169},               // 23 Battery 1 Temp
    {0.3259, 132.169},               // 24 Battery 2 Temp
    {0.148264907135875, 102.8375},   // 25 Panel +X Temp
    {0.148264907135875, 102.8375},   // 26 Panel +Y Temp
    {0.148264907135875, 102.8375},   // 27 Panel -Y Temp
    {0.148264907135875, 102.8375},   // 28 Panel +Z Temp
    {0.148264907135875, 102.8375},   // 29 Panel -Z Temp
};

double LinearByteValue(const LinearCalibration& calibration, double raw) {
    if (calibration.k == 0) {
        return raw;
    }
    // The order of operations is part of the result: (-k * 4) * raw + offset.
    return (-calibration.k * 4) * raw + calibration.offset;
}

double MtCurrentX(double raw) { return (0.0103 * (-1.2228 * raw + 1226.7) - 5.3196) / 49.6; }
double MtCurrentY(double raw) { return (-0.0102 * (-1.194 * raw + 1211.2) + 5.2434) / 48.3; }
double MtCurrentZ(double raw) { return (-0.0103 * (-1.1606 * raw + 1193) + 5.2994) / 47.9; }

}  // namespace

std::array<double, kChannelCount> DecodeChannelValues(const FrameBuffer& buffer) {
    std::array<double, kChannelCount> values{};
    const auto byteAt = [&](std::size_t position) { return static_cast<double>(buffer.At(position)); };
    const auto u16At = [&](std::size_t position) { return static_cast<double>(ReadU16BE(buffer, position)); };

    values[0] = static_cast<double>(ReadU32BE(buffer, 18));
    values[1] = u16At(22);
    values[2] = byteAt(24);
    // Positions 25 and 26 are not decoded.
    values[3] = byteAt(27);
    values[4] = byteAt(28);
    values[5] = byteAt(29);
    for (std::size_t channel = 6; channel <= 29; ++channel) {
        values[channel] = LinearByteValue(kByteCalibrations[channel - 6], byteAt(24 + channel));
    }
    for (std::size_t channel = 30; channel <= 48; ++channel) {
        values[channel] = byteAt(24 + channel);
    }
    for (std::size_t j = 0; j <= 8; ++j) {
        values[49 + j] = u16At(73 + 2 * j);
    }
    values[58] = MtCurrentX(u16At(91));
    values[59] = MtCurrentY(u16At(93));
    values[60] = MtCurrentZ(u16At(95));
    values[61] = u16At(97);
    values[62] = u16At(kLastChannelPosition - 1);
    return values;
}

}  // namespace pelorin
