#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::synth {

using Bytes = std::vector<std::uint8_t>;

// An AX.25 address field: six characters shifted left by one, padded with
// spaces, and the SSID byte.
Bytes Ax25Address(std::string_view callSign, std::uint8_t ssidByte);

// A data frame: command byte 0, destination, source, control 0x03, PID 0xF0
// and the payload.
Bytes DataFrame(std::string_view destination, std::string_view source, const Bytes& payload);

// A telemetry frame of the satellite (111 bytes) built field by field.
class TelemetryFrame {
public:
    static constexpr std::size_t kPayloadLength = 94;

    TelemetryFrame();
    TelemetryFrame& Byte(std::size_t payloadIndex, std::uint8_t value);
    TelemetryFrame& U16(std::size_t payloadIndex, std::uint16_t value);
    TelemetryFrame& U32(std::size_t payloadIndex, std::uint32_t value);
    TelemetryFrame& Text(std::string_view elevenCharacters);
    // The frame with the given source call sign (normally PELOR).
    Bytes Build(std::string_view source = "PELOR") const;
    const Bytes& Payload() const { return payload_; }

private:
    Bytes payload_;
};

// `count` telemetry frames, each its own (frame i carries i as its OBC
// time), that share one hash under an unkeyed multiply-and-xor hash of
// eight bytes at a time (h = length * K; per word h = (h ^ word) * K,
// h ^= h >> 29; K = 0x9E3779B97F4A7C15): payload bytes 7 to 14 cancel what
// the bytes before them did to h. Frames an attacker would send to make
// the merging of duplicates quadratic under such a hash.
std::vector<Bytes> TelemetryFramesSharingAnUnkeyedHash(std::size_t count);

// A KISS time stamp frame: command byte 9 and the text.
Bytes TimestampFrame(std::string_view text);

// FEND, the frame with FEND and FESC escaped, FEND.
Bytes KissEncode(const Bytes& frame);

// Appends KissEncode of the frame to a capture.
void AppendKiss(Bytes& capture, const Bytes& frame);

// The bytes in upper-case hex, two digits each, nothing between them.
std::string Hex(const Bytes& bytes);

// The hex text of a server log line's frame (no command byte), with
// 0xC0 and 0xDB escaped as DB DC and DB DD.
std::string ServerLogHex(const Bytes& frameWithoutCommand);

// A small deterministic generator of pseudo-random numbers.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next();
    int Between(int low, int high);

private:
    std::uint32_t state_;
};

}  // namespace pelorin::synth
