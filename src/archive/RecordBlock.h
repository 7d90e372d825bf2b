#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// The records of the archive in blocks of kCapacity, in the order they came:
// per block the records' times and frame numbers, and per channel the
// block's values, each a plain array of 8-byte numbers. One channel over a
// million records is then a thousand rows of 8 KiB, not a million rows.
class RecordBlock {
public:
    // A channel's full block, 8128 bytes, fits one 8 KiB page of the SQLite
    // archive with its row: none of it spills into a page of its own.
    static constexpr std::int64_t kCapacity = 1016;

    // How a channel's block of values is stored: plain 8-byte doubles up to
    // version 2 of the archive, ValueBlockCodec's blobs from version 3 on
    // (an upgrade rewrites them).
    enum class ValuesForm { Plain, Compressed };
    static ValuesForm ValuesFormOf(std::int64_t archiveVersion) {
        return archiveVersion >= 3 ? ValuesForm::Compressed : ValuesForm::Plain;
    }

    explicit RecordBlock(std::int64_t number = 0) : number_(number) {}

    std::int64_t Number() const { return number_; }
    std::size_t Count() const { return timesMs_.size(); }
    bool IsFull() const { return static_cast<std::int64_t>(Count()) >= kCapacity; }
    // The record number of the next record appended.
    std::int64_t NextRecord() const { return number_ * kCapacity + static_cast<std::int64_t>(Count()); }

    void Append(std::int64_t timeMs, std::int64_t frameId, const std::array<double, kChannelCount>& values);
    void SetTime(std::size_t slot, std::int64_t timeMs) { timesMs_[slot] = timeMs; }

    std::span<const std::int64_t> TimesMs() const { return timesMs_; }
    std::span<const std::int64_t> FrameIds() const { return frameIds_; }
    std::span<const double> Values(std::size_t channel) const { return values_[channel]; }
    // Every channel's value of the record in `slot` as a staged row keeps
    // them: 63 plain doubles.
    std::vector<std::uint8_t> RecordValuesBlob(std::size_t slot) const;
    // A staged row's values; false where the blob does not hold 63 doubles.
    static bool DecodeRecordValues(std::span<const std::uint8_t> blob, std::array<double, kChannelCount>& values);
    // The earliest and latest time of the block's records that have one
    // (removed ones have none); an empty range (min above max) where none has.
    std::int64_t MinTime() const;
    std::int64_t MaxTime() const;

    // The stored forms, little-endian 8 bytes a number (frame numbers as
    // EncodeFrameIds makes them).
    std::vector<std::uint8_t> TimesBlob() const { return EncodeInt64s(timesMs_); }
    std::vector<std::uint8_t> FrameIdsBlob() const { return EncodeFrameIds(frameIds_); }
    // Compressed: what this version writes.
    std::vector<std::uint8_t> ValuesBlob(std::size_t channel) const;

    // False when a blob's length does not fit the count: a damaged archive.
    bool LoadTimes(std::span<const std::uint8_t> timesBlob, std::span<const std::uint8_t> frameIdsBlob);
    bool LoadValues(std::size_t channel, std::span<const std::uint8_t> valuesBlob, ValuesForm form);
    // A channel's block of values in either form; false where it is damaged.
    static bool DecodeValues(std::span<const std::uint8_t> blob, ValuesForm form, std::vector<double>& values);
    // A plain block of values as a compressed one: the upgrade to version 3.
    static bool CompressPlainValues(std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& compressed);

    static std::vector<std::uint8_t> EncodeInt64s(std::span<const std::int64_t> numbers);
    static std::vector<std::uint8_t> EncodeDoubles(std::span<const double> numbers);
    static bool DecodeInt64s(std::span<const std::uint8_t> blob, std::vector<std::int64_t>& numbers);
    static bool DecodeDoubles(std::span<const std::uint8_t> blob, std::vector<double>& numbers);
    // Frame numbers as the differences from each to the next, 7 bits a
    // byte, the first from 0: a block's frames mostly follow each other, so
    // a number takes a byte, not eight.
    static std::vector<std::uint8_t> EncodeFrameIds(std::span<const std::int64_t> frameIds);
    static bool DecodeFrameIds(std::span<const std::uint8_t> blob, std::vector<std::int64_t>& frameIds);

private:
    std::int64_t number_;
    std::vector<std::int64_t> timesMs_;
    std::vector<std::int64_t> frameIds_;
    std::array<std::vector<double>, kChannelCount> values_;
};

// The key frames are looked up by: 47 bits of the frame's hash, so that it
// takes 6 bytes, not 8, in an SQLite row and index (frames that share one
// are told apart by their probe).
inline std::int64_t ArchiveFrameKey(std::uint64_t hash) { return static_cast<std::int64_t>(hash >> 17); }

// The row key of one channel's values in one block: a channel's blocks are
// neighbours, so one channel reads as one range.
inline std::int64_t ChannelBlockKey(std::size_t channel, std::int64_t block) {
    return static_cast<std::int64_t>(channel) << 40 | block;
}

}  // namespace pelorin
