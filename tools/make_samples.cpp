// Writes the bundled sample files: a recorded pass of the satellite as a
// KISS capture, and a small server log.
//   make_samples OUTPUT_FOLDER
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

#include "synth/CaptureSynth.h"
#include "telemetry/TextHelpers.h"

namespace {

using namespace pelorin::synth;

// Seconds since the Unix epoch; every time stamp and frame time below is counted from it.
constexpr std::int64_t kPassStart = 1776767400;  // 2026-04-21 10:30:00 UTC
// One orbit: the next pass over the station begins 96 minutes later.
constexpr std::int64_t kOrbitSeconds = 96 * 60;

// Inverts a linear calibration, value ≈ offset − 4·k·raw, to the nearest raw byte. For 8.2 with k
// 0.00951 and offset 9.773327188: (9.773327188 − 8.2) / 0.03804 ≈ 41.36, so 41.
std::uint8_t RawOf(double value, double k, double offset) {
    return static_cast<std::uint8_t>(std::lround((offset - value) / (k * 4)));
}

// One telemetry frame of the pass, `step` 10 s after its start; later
// passes find the battery a little lower and warmer.
TelemetryFrame PassFrame(int step, Random& random, int pass = 0) {
    // phase runs from 0 to 0.975 over the 40 steps of a pass and drives the voltage, warming and
    // sine curves below.
    const double phase = step / 40.0;
    const double drain = 0.25 * pass;
    const double warming = 4.0 * pass;
    TelemetryFrame frame;
    // Bytes 9 and 10 step from 0 to 1 at step 12 and to 2 at step 28. Byte 11 cycles through 0xC0
    // to 0xC3, so every fourth frame carries a byte that KISS must escape.
    frame.U32(0, static_cast<std::uint32_t>(kPassStart + kOrbitSeconds * pass + 10 * step))
        .U16(4, static_cast<std::uint16_t>(0xDBBE + step))  // packet numbers that need escapes
        .Byte(6, 3)
        .Byte(9, static_cast<std::uint8_t>(step < 12 ? 0 : (step < 28 ? 1 : 2)))
        .Byte(10, static_cast<std::uint8_t>(step < 12 ? 0 : (step < 28 ? 1 : 2)))
        .Byte(11, static_cast<std::uint8_t>(0xC0 + step % 4));
    frame.Byte(12, RawOf(8.2 - 0.8 * phase - drain, 0.00951, 9.773327188))
        .Byte(13, RawOf(8.1 - 0.7 * phase - drain, 0.00951, 9.773327188));
    // The Between calls draw from the one generator in a fixed order, so adding, removing or
    // reordering a call shifts every later value and changes the sample files.
    for (std::size_t i = 14; i <= 16; ++i) frame.Byte(i, static_cast<std::uint8_t>(random.Between(60, 200)));
    // Raw current bytes that give plausible positive currents.
    const std::pair<std::size_t, std::pair<int, int>> currents[] = {
        {17, {185, 195}}, {18, {188, 196}}, {19, {190, 204}}, {20, {190, 204}}, {23, {165, 176}},
        {24, {170, 190}}, {25, {170, 190}}, {26, {170, 190}}, {27, {170, 190}}, {28, {170, 190}}};
    // Each entry is a payload index and the inclusive range its raw byte is drawn from.
    for (const auto& [index, range] : currents) {
        frame.Byte(index, static_cast<std::uint8_t>(random.Between(range.first, range.second)));
    }
    frame.Byte(21, static_cast<std::uint8_t>(step % 2)).Byte(22, 1);
    frame.Byte(29, RawOf(5 + 20 * phase + warming, 0.3259, 132.169))
        .Byte(30, RawOf(6 + 18 * phase + warming, 0.3259, 132.169));
    for (std::size_t i = 31; i <= 35; ++i) {
        // The value swings 12 ± 22.5, and adding i inside the sine gives each of bytes 31 to 35
        // its own phase.
        frame.Byte(i, RawOf(-10 + 45 * std::sin(phase * 3.0 + static_cast<double>(i)) * 0.5 + 22, 0.148264907135875,
                            102.8375));
    }
    frame.Byte(36, 1).Byte(37, static_cast<std::uint8_t>(step % 8)).Byte(38, 0);
    for (std::size_t i = 39; i <= 54; ++i) frame.Byte(i, static_cast<std::uint8_t>(random.Between(0, 255)));
    // Nine big-endian words at 55, 57 … 71 fill bytes 55 to 72; the fixed words after them reach
    // byte 82, leaving 83 to 93 for the text.
    for (std::size_t i = 55; i <= 71; i += 2) frame.U16(i, static_cast<std::uint16_t>(random.Between(100, 4000)));
    frame.U16(73, static_cast<std::uint16_t>(980 + step)).U16(75, 1010).U16(77, static_cast<std::uint16_t>(1020 - step));
    frame.U16(79, static_cast<std::uint16_t>(random.Between(0, 500))).U16(81, 981);
    frame.Text("PELORIN-TLM");
    return frame;
}

void Append(std::string& out, const Bytes& bytes) { out.append(bytes.begin(), bytes.end()); }

std::string PassCapture() {
    // Fixed seeds make each sample file byte-identical from run to run.
    Random random(20260421);
    std::string capture;
    for (int step = 0; step < 40; ++step) {
        const std::string stamp = pelorin::FormatUtcDateTime(kPassStart + 10 * step);
        Append(capture, KissEncode(TimestampFrame(stamp)));
        Append(capture, KissEncode(PassFrame(step, random).Build()));
        // Extra non-telemetry frames follow the telemetry frame at steps 4, 13, 22 and 31, and at
        // steps 7, 20 and 33.
        if (step % 9 == 4) {
            Append(capture, KissEncode(DataFrame("APRS", "QL1ABC", Bytes{'!', '5', '0', '0', '0', '.', 'N'})));
        }
        if (step % 13 == 7) {
            Append(capture, KissEncode(DataFrame("CQ", "N0CALL", Bytes{'h', 'e', 'l', 'l', 'o'})));
        }
    }
    return capture;
}

// Three passes of a day, one orbit apart, as a station records them into one capture.
std::string ThreePassesCapture() {
    // One generator spans all three passes, so pass 1 draws different random bytes than pass 0
    // even at the same step; pass p starts p × 5760 s after kPassStart.
    Random random(20260422);
    std::string capture;
    for (int pass = 0; pass < 3; ++pass) {
        for (int step = 0; step < 40; ++step) {
            const std::int64_t time = kPassStart + kOrbitSeconds * pass + 10 * step;
            Append(capture, KissEncode(TimestampFrame(pelorin::FormatUtcDateTime(time))));
            Append(capture, KissEncode(PassFrame(step, random, pass).Build()));
        }
    }
    return capture;
}

std::string ServerLog() {
    Random random(42);
    std::string log;
    for (int step = 0; step < 5; ++step) {
        TelemetryFrame frame = PassFrame(step, random);
        // Build prefixes the command byte 0, which server log lines omit, so it is erased. Each
        // line is the stamp, a space, the escaped hex and CRLF; stamps are 30 s apart while the
        // frames' own time fields advance 10 s per step.
        Bytes bytes = frame.Build("QQ0AB");
        bytes.erase(bytes.begin());
        log += pelorin::FormatUtcDateTime(kPassStart + 30 * step) + " " + ServerLogHex(bytes) + "\r\n";
    }
    return log;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    // The stream's state after writing reports a failure to open as well as a failed write.
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_samples OUTPUT_FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    // && stops at the first failed write, so later files are not attempted. Exit code 2 means bad
    // usage, 1 a write failure.
    const bool ok = WriteFile(folder + "/pelorin-pass.kss", PassCapture()) &&
                    WriteFile(folder + "/pelorin-server.log", ServerLog()) &&
                    WriteFile(folder + "/pelorin-three-passes.kss", ThreePassesCapture());
    if (!ok) {
        std::cerr << "make_samples: cannot write to " << folder << '\n';
        return 1;
    }
    return 0;
}
