/*
 * Holds the constant table of the 63 channels, each with its name, its unit and how its value is
 * shown; Entries returns it and its index is the channel number.
 */
#include "telemetry/ChannelTable.h"

namespace pelorin {
namespace {

// Short names for the two common display kinds, to keep the table's rows narrow.
constexpr DisplayKind kTwo = DisplayKind::TwoDecimals;
constexpr DisplayKind kInt = DisplayKind::Integer;

// Order is the channel numbering: "Status ADCS" at 3 matches kAdcsStatusChannel, and "Quaternion
// 1_1" at 33 starts the attitude channels at kFirstAttitudeChannel, through "Accel. Norm" at 62. A
// row added here or removed shifts every later channel, and a 64th would not compile.
constexpr std::array<ChannelInfo, kChannelCount> kChannels{{
    {"OBC Time", "", kInt},
    {"Packet Number", "", kInt},
    {"OBC Resets", "", kInt},
    {"Status ADCS", "", DisplayKind::AdcsStatus},
    {"Op Mode", "", DisplayKind::OperatingMode},
    {"Last Command", "", kInt},
    {"Battery 1 Volt", "V", kTwo},
    {"Battery 2 Volt", "V", kTwo},
    {"Panel X Volt", "V", kTwo},
    {"Panel Y Volt", "V", kTwo},
    {"Panel Z Volt", "V", kTwo},
    {"Bus 5V Curr", "mA", kTwo},
    {"Bus 3V3 Curr", "mA", kTwo},
    {"Battery 1 Curr", "mA", kTwo},
    {"Battery 2 Curr", "mA", kTwo},
    {"Batt 1 Curr Dir", "", kInt},
    {"Batt 2 Curr Dir", "", kInt},
    {"Battery Bus Curr", "mA", kTwo},
    {"Panel +X Curr", "mA", kTwo},
    {"Panel +Y Curr", "mA", kTwo},
    {"Panel -Y Curr", "mA", kTwo},
    {"Panel +Z Curr", "mA", kTwo},
    {"Panel -Z Curr", "mA", kTwo},
    {"Battery 1 Temp", "C", kTwo},
    {"Battery 2 Temp", "C", kTwo},
    {"Panel +X Temp", "C", kTwo},
    {"Panel +Y Temp", "C", kTwo},
    {"Panel -Y Temp", "C", kTwo},
    {"Panel +Z Temp", "C", kTwo},
    {"Panel -Z Temp", "C", kTwo},
    {"S Matrix Flag", "", kInt},
    {"MTs Polarity", "", DisplayKind::MagnetorquerPolarity},
    {"ARM Resets", "", kInt},
    {"Quaternion 1_1", "", kInt},
    {"Quaternion 1_2", "", kInt},
    {"Quaternion 1_3", "", kInt},
    {"Quaternion 1_4", "", kInt},
    {"Quaternion 2_1", "", kInt},
    {"Quaternion 2_2", "", kInt},
    {"Quaternion 2_3", "", kInt},
    {"Quaternion 2_4", "", kInt},
    {"Quaternion 3_1", "", kInt},
    {"Quaternion 3_2", "", kInt},
    {"Quaternion 3_3", "", kInt},
    {"Quaternion 3_4", "", kInt},
    {"Quaternion 4_1", "", kInt},
    {"Quaternion 4_2", "", kInt},
    {"Quaternion 4_3", "", kInt},
    {"Quaternion 4_4", "", kInt},
    {"Ang Velocity X", "rad/s", kInt},
    {"Ang Velocity Y", "rad/s", kInt},
    {"Ang Velocity Z", "rad/s", kInt},
    {"mean B DOT 1", "", kInt},
    {"mean B DOT 2", "", kInt},
    {"mean B DOT 3", "", kInt},
    {"Mag Field X", "mG", kInt},
    {"Mag Field Y", "mG", kInt},
    {"Mag Field Z", "mG", kInt},
    {"MT Curr X", "mA", kTwo},
    {"MT Curr Y", "mA", kTwo},
    {"MT Curr Z", "mA", kTwo},
    {"Inst FIR Output", "10e-5", kInt},
    {"Accel. Norm", "", kInt},
}};

}  // namespace

// A reference to the constexpr array, valid for the whole run.
const std::array<ChannelInfo, kChannelCount>& ChannelTable::Entries() { return kChannels; }

}  // namespace pelorin
