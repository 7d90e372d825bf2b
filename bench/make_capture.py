#!/usr/bin/env python3
"""Writes a KISS capture for the benchmarks: each telemetry frame of PELOR
(pseudo-random payload) after a time stamp frame, and after it a frame of
another station when asked, as bench/BenchCaptures.cpp makes them.

Usage: make_capture.py PATH TELEMETRY_FRAMES [--foreign]"""
import random
import sys


def address(call, ssid):
    return bytes(ord(c) << 1 for c in call.ljust(6)) + bytes([ssid])


def kiss(frame):
    return b'\xc0' + frame.replace(b'\xdb', b'\xdb\xdd').replace(b'\xc0', b'\xdb\xdc') + b'\xc0'


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    foreign = '--foreign' in sys.argv[3:]
    random.seed(7)
    telemetry_header = b'\x00' + address("QQ0AB", 0x60) + address("PELOR", 0xE1) + b'\x03\xf0'
    stamp = kiss(b'\x09' + b'2026-04-21 10:30:00')
    other = kiss(b'\x00' + address("APRS", 0x60) + address("QL1ABC", 0xE1) + b'\x03\xf0' + b'x' * 60)
    with open(path, 'wb') as out:
        chunk = bytearray()
        for _ in range(count):
            chunk += stamp
            chunk += kiss(telemetry_header + random.randbytes(94))
            if foreign:
                chunk += other
            if len(chunk) > 1 << 20:
                out.write(chunk)
                chunk.clear()
        out.write(chunk)


if __name__ == '__main__':
    main()
