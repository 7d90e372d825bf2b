/*
 * Holds one block of records column by column: times, frame numbers and one vector per channel,
 * all the same length. It turns them into the blobs the archives store, and back. Times and plain
 * values are the machine's own 8-byte numbers copied byte for byte, frame numbers are zigzag
 * varint differences, and a channel's values go through ValueBlockCodec. LoadTimes must run before
 * LoadValues, which checks each channel's count against the times.
 */
#include "archive/RecordBlock.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "archive/ValueBlockCodec.h"

namespace pelorin {
namespace {

// The blobs are raw memcpy copies, so they read back right only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the archive's blobs are the machine's own numbers");

template <typename Number>
std::vector<std::uint8_t> Encode(std::span<const Number> numbers) {
    std::vector<std::uint8_t> blob(numbers.size_bytes());
    // Skips memcpy for an empty span, whose data pointer may be null.
    if (!numbers.empty()) std::memcpy(blob.data(), numbers.data(), blob.size());
    return blob;
}

template <typename Number>
bool Decode(std::span<const std::uint8_t> blob, std::vector<Number>& numbers) {
    // A length that is not a whole number of elements counts as damage: 20 bytes are no whole
    // number of int64s, while 24 bytes are three.
    if (blob.size() % sizeof(Number) != 0) return false;
    numbers.resize(blob.size() / sizeof(Number));
    if (!blob.empty()) std::memcpy(numbers.data(), blob.data(), blob.size());
    return true;
}

}  // namespace

// Each call grows every vector by one, keeping them all the same length.
void RecordBlock::Append(std::int64_t timeMs, std::int64_t frameId, const std::array<double, kChannelCount>& values) {
    timesMs_.push_back(timeMs);
    frameIds_.push_back(frameId);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        values_[channel].push_back(values[channel]);
    }
}

// Gathers the slot's value from each channel's column into one row.
std::vector<std::uint8_t> RecordBlock::RecordValuesBlob(std::size_t slot) const {
    std::array<double, kChannelCount> values{};
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) values[channel] = values_[channel][slot];
    return Encode(std::span<const double>(values));
}

bool RecordBlock::DecodeRecordValues(std::span<const std::uint8_t> blob, std::array<double, kChannelCount>& values) {
    // The blob must hold exactly kChannelCount doubles, no more and no less.
    if (blob.size() != sizeof values) return false;
    std::memcpy(values.data(), blob.data(), blob.size());
    return true;
}

std::int64_t RecordBlock::MinTime() const {
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    // Untimed and removed records are both skipped; with none left, the result stays at the int64
    // maximum.
    for (const std::int64_t time : timesMs_) {
        if (time != kNoArchiveTime && time != kRemovedRecordTime) earliest = std::min(earliest, time);
    }
    return earliest;
}

std::int64_t RecordBlock::MaxTime() const {
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    // Only removed records are skipped here, so a kNoArchiveTime entry takes part in the maximum.
    for (const std::int64_t time : timesMs_) {
        if (time != kRemovedRecordTime) latest = std::max(latest, time);
    }
    return latest;
}

bool RecordBlock::LoadTimes(std::span<const std::uint8_t> timesBlob, std::span<const std::uint8_t> frameIdsBlob) {
    // A failed times decode stops before the frame numbers are touched. The two counts must then
    // agree and fit in one block.
    return Decode(timesBlob, timesMs_) && DecodeFrameIds(frameIdsBlob, frameIds_) && timesMs_.size() == frameIds_.size() &&
           static_cast<std::int64_t>(timesMs_.size()) <= kCapacity;
}

std::vector<std::uint8_t> RecordBlock::ValuesBlob(std::size_t channel) const {
    return ValueBlockCodec::Encode(values_[channel]);
}

bool RecordBlock::LoadValues(std::size_t channel, std::span<const std::uint8_t> valuesBlob, ValuesForm form) {
    // The decoded count must match the times already loaded.
    return DecodeValues(valuesBlob, form, values_[channel]) && values_[channel].size() == timesMs_.size();
}

bool RecordBlock::DecodeValues(std::span<const std::uint8_t> blob, ValuesForm form, std::vector<double>& values) {
    return form == ValuesForm::Plain ? Decode(blob, values) : ValueBlockCodec::Decode(blob, values);
}

bool RecordBlock::CompressPlainValues(std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& compressed) {
    std::vector<double> values;
    if (!Decode(plain, values)) return false;
    compressed = ValueBlockCodec::Encode(values);
    return true;
}

std::vector<std::uint8_t> RecordBlock::EncodeInt64s(std::span<const std::int64_t> numbers) { return Encode(numbers); }
std::vector<std::uint8_t> RecordBlock::EncodeDoubles(std::span<const double> numbers) { return Encode(numbers); }
bool RecordBlock::DecodeInt64s(std::span<const std::uint8_t> blob, std::vector<std::int64_t>& numbers) {
    return Decode(blob, numbers);
}
bool RecordBlock::DecodeDoubles(std::span<const std::uint8_t> blob, std::vector<double>& numbers) {
    return Decode(blob, numbers);
}

std::vector<std::uint8_t> RecordBlock::EncodeFrameIds(std::span<const std::int64_t> frameIds) {
    std::vector<std::uint8_t> blob;
    // Leaves room for one byte a frame plus a little, the usual size.
    blob.reserve(frameIds.size() + 8);
    std::int64_t previous = 0;
    for (const std::int64_t id : frameIds) {
        // Zigzag: a step back is a small number too.
        const auto step = static_cast<std::uint64_t>(id - previous);
        // The arithmetic shift spreads the sign bit, which flips the bits so that steps 0, -1, 1,
        // -2 become 0, 1, 2, 3. Frames 100, 101, 99 give steps 100, 1, -2 and zigzag values 200,
        // 2, 3.
        std::uint64_t zigzag = step << 1 ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(step) >> 63);
        previous = id;
        // Seven bits a byte, lowest first, with the top bit marking that more follow: 200 is
        // written as 0xC8 then 0x01, and 2 as 0x02.
        while (zigzag >= 0x80) {
            blob.push_back(static_cast<std::uint8_t>(zigzag | 0x80));
            zigzag >>= 7;
        }
        blob.push_back(static_cast<std::uint8_t>(zigzag));
    }
    return blob;
}

bool RecordBlock::DecodeFrameIds(std::span<const std::uint8_t> blob, std::vector<std::int64_t>& frameIds) {
    frameIds.clear();
    std::int64_t previous = 0;
    std::uint64_t zigzag = 0;
    int shift = 0;
    for (const std::uint8_t byte : blob) {
        // A number gets at most ten bytes; an eleventh continuation byte counts as damage.
        if (shift > 63) return false;
        zigzag |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        shift += 7;
        // With the top bit set, the number goes on in the next byte.
        if ((byte & 0x80) != 0) continue;
        // ~(zigzag & 1) + 1 is 0 or all ones, which undoes the zigzag: 3 gives 1 ^ all ones = -2.
        const auto step = static_cast<std::int64_t>(zigzag >> 1 ^ (~(zigzag & 1) + 1));
        // Adds in unsigned arithmetic, so a damaged step wraps around instead of overflowing.
        previous = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) + static_cast<std::uint64_t>(step));
        frameIds.push_back(previous);
        zigzag = 0;
        shift = 0;
    }
    // A blob that ends mid-number, its last byte with the top bit set, is damage; an empty blob
    // gives no frames and succeeds.
    return shift == 0;
}

}  // namespace pelorin
