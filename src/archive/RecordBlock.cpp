#include "archive/RecordBlock.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace pelorin {
namespace {

static_assert(std::endian::native == std::endian::little, "the archive's blobs are the machine's own numbers");

template <typename Number>
std::vector<std::uint8_t> Encode(std::span<const Number> numbers) {
    std::vector<std::uint8_t> blob(numbers.size_bytes());
    if (!numbers.empty()) std::memcpy(blob.data(), numbers.data(), blob.size());
    return blob;
}

template <typename Number>
bool Decode(std::span<const std::uint8_t> blob, std::vector<Number>& numbers) {
    if (blob.size() % sizeof(Number) != 0) return false;
    numbers.resize(blob.size() / sizeof(Number));
    if (!blob.empty()) std::memcpy(numbers.data(), blob.data(), blob.size());
    return true;
}

}  // namespace

void RecordBlock::Append(std::int64_t timeMs, std::int64_t frameId, const std::array<double, kChannelCount>& values) {
    timesMs_.push_back(timeMs);
    frameIds_.push_back(frameId);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        values_[channel].push_back(values[channel]);
    }
}

std::int64_t RecordBlock::MinTime() const {
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const std::int64_t time : timesMs_) {
        if (time != kNoArchiveTime) earliest = std::min(earliest, time);
    }
    return earliest;
}

std::int64_t RecordBlock::MaxTime() const {
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    for (const std::int64_t time : timesMs_) latest = std::max(latest, time);
    return latest;
}

bool RecordBlock::LoadTimes(std::span<const std::uint8_t> timesBlob, std::span<const std::uint8_t> frameIdsBlob) {
    return Decode(timesBlob, timesMs_) && Decode(frameIdsBlob, frameIds_) && timesMs_.size() == frameIds_.size() &&
           static_cast<std::int64_t>(timesMs_.size()) <= kCapacity;
}

bool RecordBlock::LoadValues(std::size_t channel, std::span<const std::uint8_t> valuesBlob) {
    return Decode(valuesBlob, values_[channel]) && values_[channel].size() == timesMs_.size();
}

std::vector<std::uint8_t> RecordBlock::EncodeInt64s(std::span<const std::int64_t> numbers) { return Encode(numbers); }
std::vector<std::uint8_t> RecordBlock::EncodeDoubles(std::span<const double> numbers) { return Encode(numbers); }
bool RecordBlock::DecodeInt64s(std::span<const std::uint8_t> blob, std::vector<std::int64_t>& numbers) {
    return Decode(blob, numbers);
}
bool RecordBlock::DecodeDoubles(std::span<const std::uint8_t> blob, std::vector<double>& numbers) {
    return Decode(blob, numbers);
}

}  // namespace pelorin
