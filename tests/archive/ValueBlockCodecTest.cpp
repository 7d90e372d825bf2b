// A channel's values of a block, stored small by ValueBlockCodec: they read
// back bit for bit, whatever the values, and a damaged blob is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "archive/FrameValues.h"
#include "archive/RecordBlock.h"
#include "archive/ValueBlockCodec.h"
#include "synth/CaptureSynth.h"

namespace pelorin::test {
namespace {

using Blob = std::vector<std::uint8_t>;
// Blocks are cut at the archive's own block capacity, so the codec is tested on the lengths it is
// given in use.
constexpr std::size_t kBlock = RecordBlock::kCapacity;
// The scheme byte and a count of up to 16383 values.
constexpr std::size_t kHeaderBytes = 3;

// Comparing bit patterns rather than doubles makes a NaN equal to its own copy and tells -0.0 from
// +0.0, which == on doubles would not.
std::vector<std::uint64_t> BitsOf(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    for (const double value : values) bits.push_back(std::bit_cast<std::uint64_t>(value));
    return bits;
}

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Payload bytes 8 on of a telemetry frame, as `nextByte` gives them, frame
// n carrying n in bytes 0 to 3; its channel values as a load decodes them.
template <typename NextByte>
std::vector<std::array<double, kChannelCount>> FramesValues(std::size_t count, NextByte nextByte) {
    // Each frame's bytes 8 to the payload's end come from nextByte and bytes 0 to 3 hold its
    // index; bytes 4 to 7 are not set here, and the first byte of Build's output is skipped before
    // decoding.
    std::vector<std::array<double, kChannelCount>> records;
    records.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        synth::TelemetryFrame telemetry;
        for (std::size_t byte = 8; byte < synth::TelemetryFrame::kPayloadLength; ++byte) {
            telemetry.Byte(byte, nextByte(byte));
        }
        const synth::Bytes bytes = telemetry.U32(0, static_cast<std::uint32_t>(n)).Build();
        records.push_back(DecodeFrameValues(std::span(bytes).subspan(1)));
    }
    return records;
}

// Totals over every block of a round trip: the values stored and the blob bytes they took.
struct Stored {
    std::size_t values = 0;
    std::size_t bytes = 0;
};

// Every channel of the records in blocks of the archive's size, each
// encoded and decoded and compared bit for bit.
Stored RoundTripEveryChannel(const std::vector<std::array<double, kChannelCount>>& records) {
    Stored stored;
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        // Blocks of kBlock records per channel; the last block holds whatever remains and may be
        // shorter.
        for (std::size_t first = 0; first < records.size(); first += kBlock) {
            std::vector<double> block;
            for (std::size_t n = first; n < std::min(records.size(), first + kBlock); ++n) {
                block.push_back(records[n][channel]);
            }
            const Blob blob = ValueBlockCodec::Encode(block);
            std::vector<double> decoded;
            EXPECT_TRUE(ValueBlockCodec::Decode(blob, decoded)) << "channel " << channel << ", record " << first;
            EXPECT_EQ(BitsOf(decoded), BitsOf(block)) << "channel " << channel << ", record " << first;
            // No blob may be larger than the plain 8 bytes a value plus the header.
            EXPECT_LE(blob.size(), block.size() * 8 + kHeaderBytes);
            stored.values += block.size();
            stored.bytes += blob.size();
        }
    }
    return stored;
}

TEST(ValueBlockCodec, EveryChannelOfPseudoRandomFramesReadsBackBitForBit) {
    synth::Random random(2026);
    // A fixed seed makes every run draw the same bytes, so a failure repeats.
    const auto records = FramesValues(100'000, [&](std::size_t) { return static_cast<std::uint8_t>(random.Next()); });
    const Stored stored = RoundTripEveryChannel(records);
    // Every value of every channel went through exactly one block.
    EXPECT_EQ(stored.values, 100'000 * kChannelCount);
    // Random bytes still make few distinct values or small whole numbers
    // in most channels: well under half of the plain 8 bytes a value.
    EXPECT_LT(static_cast<double>(stored.bytes) / static_cast<double>(stored.values), 3.5);
}

TEST(ValueBlockCodec, EveryChannelOfDriftingFramesReadsBackInAboutAByteAValue) {
    synth::Random random(14);
    std::array<int, synth::TelemetryFrame::kPayloadLength> bytes{};
    for (int& byte : bytes) byte = static_cast<int>(random.Next() % 256);
    // `bytes` carries each payload byte from one frame to the next: Next() % 5 - 2 moves it by -2
    // to +2, clamped to 0..255, so a byte at 254 moved by +2 stays at 255.
    const auto records = FramesValues(20'000, [&](std::size_t index) {
        // A count or two either way, or none, from frame to frame.
        bytes[index] = std::clamp(bytes[index] + static_cast<int>(random.Next() % 5) - 2, 0, 255);
        return static_cast<std::uint8_t>(bytes[index]);
    });
    const Stored stored = RoundTripEveryChannel(records);
    EXPECT_LT(static_cast<double>(stored.bytes) / static_cast<double>(stored.values), 1.5);
}

// Two draws per value, the first shifted into the high 32 bits, give 64-bit patterns. Seed 99
// makes every call give the same sequence, so 20 patterns are the start of kBlock patterns.
std::vector<double> RandomBitPatterns(std::size_t count) {
    synth::Random random(99);
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(FromBits(static_cast<std::uint64_t>(random.Next()) << 32 | random.Next()));
    }
    return values;
}

// `pattern` must not be empty when count is above zero, as i % pattern.size() needs a nonzero
// size.
std::vector<double> Repeated(std::vector<double> pattern, std::size_t count) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(pattern[i % pattern.size()]);
    return values;
}

std::vector<double> CounterWithJump() {
    std::vector<double> values;
    // Steps by one, then jumps once: record 599 is 5599 and record 600 is 11600, a difference of
    // 6001 among differences of 1.
    for (std::size_t i = 0; i < kBlock; ++i) values.push_back(static_cast<double>(i < 600 ? 5000 + i : 11000 + i));
    return values;
}

// A temperature through its calibration, its raw count drifting by one
// or none from record to record between 100 and 104, 60 counts higher
// after record 600.
std::vector<double> DriftingWithJump() {
    synth::Random random(5);
    std::vector<double> values;
    int raw = 100;
    for (std::size_t i = 0; i < kBlock; ++i) {
        // Next() % 3 - 1 moves raw by -1, 0 or +1, kept within 100..104.
        raw = std::clamp(raw + static_cast<int>(random.Next() % 3) - 1, 100, 104);
        const int jumped = i < 600 ? raw : raw + 60;
        // Raw counts 100..104 before the jump and 160..164 after give at most ten distinct values;
        // raw 100 gives -0.3259 * 4 * 100 + 132.169 = 1.809.
        values.push_back(-0.3259 * 4 * jumped + 132.169);
    }
    return values;
}

struct EdgeCase {
    std::string name;
    std::vector<double> values;
    // The most the blob may take.
    std::size_t maxBytes;
};

// Each case pairs awkward doubles with a ceiling on blob size: NaNs of differing payloads and
// signs, signed zeros, infinities, denormals, and whole numbers around 2^53, past which doubles
// stop holding every integer. Those last two cases are allowed the plain 8 bytes a value.
std::vector<EdgeCase> EdgeCases() {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kTwoTo53 = 9007199254740992.0;
    const double quietNan = std::numeric_limits<double>::quiet_NaN();
    const double payloadNan = FromBits(0x7FF8'0000'0000'BEEF);
    const double negativeNan = FromBits(0xFFF0'0000'0000'0001);
    const double signallingNan = FromBits(0x7FF0'0000'0000'0002);
    const double denormal = std::numeric_limits<double>::denorm_min();
    return {
        {"empty", {}, 2},
        {"one value", {-273.15}, 2 + 8},
        {"a full block of one value", Repeated({3.3}, kBlock), 3 + 8},
        {"a full block of one NaN", Repeated({payloadNan}, kBlock), 3 + 8},
        // Five entries and 3 bits an index.
        {"NaNs with different payloads", Repeated({quietNan, payloadNan, negativeNan, signallingNan, 1.0}, kBlock), 430},
        {"+0.0 and -0.0 alternating", Repeated({0.0, -0.0}, kBlock), 160},
        {"-0.0 among whole numbers", Repeated({0.0, 1.0, -0.0, 2.0, -1.0}, kBlock), 600},
        {"infinities", Repeated({kInfinity, -kInfinity, 0.5, kInfinity}, kBlock), 300},
        {"denormals", Repeated({denormal, -denormal, 2 * denormal, std::numeric_limits<double>::min() / 2}, kBlock), 300},
        {"whole numbers at the edge of exact", Repeated({kTwoTo53, -kTwoTo53, kTwoTo53 - 1, 0.0}, kBlock), 8 * kBlock},
        {"whole numbers past exact", Repeated({2 * kTwoTo53, -std::ldexp(1.0, 63), std::ldexp(1.0, 64), 5.0}, kBlock),
         8 * kBlock},
        {"a counter", [] {
             std::vector<double> values;
             // A counter stepping by 256 from a large start: every difference is the same.
             for (std::size_t i = 0; i < kBlock; ++i) values.push_back(1'780'000'000.0 + static_cast<double>(i) * 256);
             return values;
         }(), 20},
        // One difference kept aside: the rest take no bits.
        {"a counter with a jump between passes", CounterWithJump(), 24},
        // Ten entries; indexes that step by one or none, 2 bits each, beside
        // one jump of five kept aside (3 bits each with it).
        {"a calibrated value drifting with a jump between passes", DriftingWithJump(), 360},
        {"1016 distinct random bit patterns", RandomBitPatterns(kBlock), 8 * kBlock + kHeaderBytes},
    };
}

TEST(ValueBlockCodec, EdgeValuesReadBackBitForBitWithinTheirSize) {
    for (const EdgeCase& edge : EdgeCases()) {
        SCOPED_TRACE(edge.name);
        const Blob blob = ValueBlockCodec::Encode(edge.values);
        // Prefilled with 42.0, so a Decode that appended instead of replacing would fail the
        // comparison.
        std::vector<double> decoded{42.0};
        ASSERT_TRUE(ValueBlockCodec::Decode(blob, decoded));
        EXPECT_EQ(BitsOf(decoded), BitsOf(edge.values));
        EXPECT_LE(blob.size(), edge.maxBytes);
    }
}

// A valid blob of each scheme the codec chooses.
std::vector<Blob> BlobsOfEveryScheme() {
    // Five inputs whose blobs must show, in TheSchemesChosenCoverEveryOne, all four scheme bytes 0
    // to 3 between them.
    std::vector<double> drifting;
    double value = 20.5;
    // Steps of +0.25 and -0.125 keep every value a multiple of 1/8 while it drifts.
    for (std::size_t i = 0; i < 300; ++i) drifting.push_back(value += (i % 3 == 0 ? 0.25 : -0.125));
    std::vector<double> smallWholeNumbers;
    // i * 7 % 100 gives whole numbers 0..99, e.g. 35 for i = 5.
    for (std::size_t i = 0; i < 300; ++i) smallWholeNumbers.push_back(static_cast<double>(i * 7 % 100));
    return {ValueBlockCodec::Encode(RandomBitPatterns(20)), ValueBlockCodec::Encode(Repeated({1.5}, 20)),
            ValueBlockCodec::Encode(smallWholeNumbers), ValueBlockCodec::Encode(drifting),
            ValueBlockCodec::Encode(Repeated({0.1, 0.2, 0.3}, 100))};
}

TEST(ValueBlockCodec, TheSchemesChosenCoverEveryOne) {
    // Indexed by a blob's first byte, its scheme; a byte of 4 or more fails ASSERT_LT before it is
    // used as an index.
    std::vector<bool> seen(4);
    for (const Blob& blob : BlobsOfEveryScheme()) {
        ASSERT_FALSE(blob.empty());
        ASSERT_LT(blob[0], seen.size());
        seen[blob[0]] = true;
    }
    EXPECT_EQ(seen, std::vector<bool>(4, true));
}

TEST(ValueBlockCodec, ABlobCutShortOrLengthenedIsRefused) {
    for (const Blob& blob : BlobsOfEveryScheme()) {
        SCOPED_TRACE("scheme " + std::to_string(blob[0]));
        std::vector<double> decoded;
        ASSERT_TRUE(ValueBlockCodec::Decode(blob, decoded));
        // Every shorter prefix, the empty one included, must be refused and must leave `decoded`
        // empty even after the full blob filled it.
        for (std::size_t length = 0; length < blob.size(); ++length) {
            const Blob cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_FALSE(ValueBlockCodec::Decode(cut, decoded)) << "cut to " << length;
            EXPECT_TRUE(decoded.empty());
        }
        // One extra zero byte is refused too, so a blob must end exactly where its scheme says.
        Blob longer = blob;
        longer.push_back(0);
        EXPECT_FALSE(ValueBlockCodec::Decode(longer, decoded));
    }
}

TEST(ValueBlockCodec, AnUnknownSchemeIsRefused) {
    // The blob is copied per iteration, so rewriting its first byte leaves the others untouched;
    // only the scheme byte changes across 4..255.
    for (Blob blob : BlobsOfEveryScheme()) {
        for (int scheme = 4; scheme <= 255; ++scheme) {
            blob[0] = static_cast<std::uint8_t>(scheme);
            std::vector<double> decoded;
            EXPECT_FALSE(ValueBlockCodec::Decode(blob, decoded)) << "scheme " << scheme;
        }
    }
}

struct DamagedBlob {
    std::string name;
    Blob blob;
};

// Blobs whose counts, widths or indexes do not fit; read past their end,
// or allocated as they say, each would be a fault.
std::vector<DamagedBlob> DamagedBlobs() {
    // Eight bytes used wherever a blob needs one value's plain bytes.
    const Blob word{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    // Appends tail to a copy of head; nested calls build longer blobs.
    const auto with = [](Blob head, const Blob& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    return {
        {"plain, a count past its bytes", with({0, 2}, word)},
        {"plain, a count of 2^61 whose bytes wrap to the blob's", with({0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20}, word)},
        {"plain, a count of more than 10 bytes", {0, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01}},
        {"plain, a count past 64 bits", {0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}},
        {"same, a count of 2^40", with({1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20}, word)},
        {"same, a count of 0", with({1, 0}, word)},
        {"integers, width 0 and a count of 2^35", {2, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0, 0, 0}},
        {"integers, a count one past the most", {2, 0x81, 0x80, 0x04, 0, 0, 0, 0}},
        {"integers, a width of 57", {2, 1, 0, 0, 57, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"integers, an unknown form", {2, 1, 2, 0, 0, 0}},
        {"integers, packed bytes short of the count", {2, 9, 0, 0, 8, 0, 1, 2, 3}},
        {"integers, more exceptions than numbers", {2, 2, 0, 0, 0, 3, 0, 2, 0, 2, 0, 2}},
        {"integers, an exception past the numbers", {2, 2, 0, 0, 0, 1, 2, 4}},
        {"integers, an exception past the numbers after another", {2, 2, 0, 0, 0, 2, 1, 4, 0, 4}},
        {"integers, exceptions cut short", {2, 2, 0, 0, 0, 2, 0, 4}},
        {"dictionary, no entries", {3, 1, 0, 0, 0, 0, 0}},
        {"dictionary, more entries than values", with(with({3, 1, 2}, word), with(word, {0, 0, 0, 0}))},
        {"dictionary, entries past the blob", with({3, 2, 2}, word)},
        {"dictionary, an index past its entries", with(with({3, 2, 1}, word), {0, 0, 2, 0, 0b1101})},
        {"dictionary, a difference past its entries", with(with({3, 3, 1}, word), {1, 0, 0, 1, 0, 0b10})},
        {"dictionary, an exception past its entries", with(with({3, 2, 1}, word), {0, 0, 0, 1, 1, 2})},
    };
}

TEST(ValueBlockCodec, DamagedCountsWidthsAndIndexesAreRefused) {
    for (const DamagedBlob& damaged : DamagedBlobs()) {
        // Refusal must also leave the output empty, not partly filled.
        std::vector<double> decoded;
        EXPECT_FALSE(ValueBlockCodec::Decode(damaged.blob, decoded)) << damaged.name;
        EXPECT_TRUE(decoded.empty()) << damaged.name;
    }
}

}  // namespace
}  // namespace pelorin::test
