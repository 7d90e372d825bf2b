#!/usr/bin/env python3
"""A plain Python reader of a KISS capture, for comparison with
pelorin-decode --csv: splits the capture on FEND, undoes the escapes, picks
the frames whose source call sign is PELOR, decodes their 63 channels with
the decoder's calibrations and writes the same CSV (units, then one line per
record, every value with two decimals, ';' after each cell, CR LF; at most
10000 records, as the store holds).

Usage: python_reader.py CAPTURE CSV"""
import sys
from decimal import Decimal, ROUND_HALF_UP

UNITS = ["", "", "", "", "", "", "V", "V", "V", "V", "V", "mA", "mA", "mA", "mA", "", "", "mA", "mA", "mA",
         "mA", "mA", "mA", "C", "C", "C", "C", "C", "C", "C", "", "", "", "", "", "", "", "", "", "", "", "",
         "", "", "", "", "", "", "", "rad/s", "rad/s", "rad/s", "", "", "", "mG", "mG", "mG", "mA", "mA",
         "mA", "10e-5", ""]

# Channels 6 to 29: one byte each at position 24 + channel, (-k * 4) * raw + offset;
# k = 0 marks the raw channels 15 and 16.
BYTE_CALIBRATIONS = [
    (0.00951, 9.773327188), (0.00951, 9.773327188), (0.021629698, 25.13548953),
    (0.021318282, 24.84440402), (0.021712534, 25.21372986), (7.176197002, 5703.865062),
    (5.651472599, 4502.486962), (3.400150413, 3078.908564), (3.400150413, 3078.908564),
    (0, 0), (0, 0), (5.38330814, 4282.822877), (2.820388983, 2217.040073),
    (2.732644018, 2150.468735), (2.654363574, 2112.140048), (2.524730077, 2012.780257),
    (2.538893005, 2016.431474), (0.3259, 132.169), (0.3259, 132.169),
    (0.148264907135875, 102.8375), (0.148264907135875, 102.8375), (0.148264907135875, 102.8375),
    (0.148264907135875, 102.8375), (0.148264907135875, 102.8375),
]

TELEMETRY_FRAME_LENGTH = 111
STORE_CAPACITY = 10000
CENT = Decimal("0.01")


def call_sign(address):
    # Each byte halved; a half goes to the even neighbour.
    characters = []
    for byte in address:
        half = byte >> 1
        if byte & 1 and half & 1:
            half += 1
        characters.append(chr(half))
    return "".join(characters).strip(" ")


def unescape(frame):
    return frame.replace(b"\xdb\xdc", b"\xc0").replace(b"\xdb\xdd", b"\xdb")


def decode(frame):
    # Positions count from 1 at the command byte.
    def byte(position):
        return float(frame[position - 1])

    def u16(position):
        return float(frame[position - 1] << 8 | frame[position])

    values = [float(int.from_bytes(frame[17:21], "big")), u16(22), byte(24), byte(27), byte(28), byte(29)]
    for channel in range(6, 30):
        k, offset = BYTE_CALIBRATIONS[channel - 6]
        raw = byte(24 + channel)
        values.append(raw if k == 0 else (-k * 4) * raw + offset)
    values.extend(byte(24 + channel) for channel in range(30, 49))
    values.extend(u16(73 + 2 * j) for j in range(9))
    values.append((0.0103 * (-1.2228 * u16(91) + 1226.7) - 5.3196) / 49.6)
    values.append((-0.0102 * (-1.194 * u16(93) + 1211.2) + 5.2434) / 48.3)
    values.append((-0.0103 * (-1.1606 * u16(95) + 1193) + 5.2994) / 47.9)
    values.append(u16(97))
    values.append(u16(99))
    return values


def two_decimals(value):
    # The value's 15 significant digits rounded a half away from zero, as the decoder shows it.
    magnitude = abs(value)
    scaled = magnitude * 100
    whole = int(scaled)
    fraction = scaled - whole
    if abs(fraction - 0.5) > scaled * 1e-14:
        hundredths = whole + 1 if fraction > 0.5 else whole
    else:
        hundredths = int(Decimal("%.14e" % magnitude).quantize(CENT, rounding=ROUND_HALF_UP) * 100)
    sign = "-" if value < 0 and hundredths else ""
    return "%s%d.%02d" % (sign, hundredths // 100, hundredths % 100)


def main():
    capture, csv_path = sys.argv[1], sys.argv[2]
    with open(capture, "rb") as file:
        data = file.read()
    lines = ["".join(unit + ";" for unit in UNITS)]
    for raw in data.split(b"\xc0"):
        if len(raw) < 15 or raw[0] == 9:
            continue
        frame = unescape(raw)
        if len(frame) < TELEMETRY_FRAME_LENGTH or call_sign(frame[8:14]) != "PELOR":
            continue
        # Frames after the first 10000 records are read but give no line.
        if len(lines) <= STORE_CAPACITY:
            lines.append("".join(two_decimals(value) + ";" for value in decode(frame)))
    with open(csv_path, "w", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
