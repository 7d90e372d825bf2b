// The archive's value blocks: bytes a value stored and ns a value decoded
// (as many ms as a million values of one channel take), over every channel
// of pseudo-random frames and of frames whose fields drift as housekeeping
// values do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

#include "BenchArchiveFrames.h"
#include "archive/RecordBlock.h"
#include "archive/ValueBlockCodec.h"

namespace pelorin::bench {
namespace {

constexpr std::size_t kBlocks = 100;
constexpr std::size_t kFrames = kBlocks * RecordBlock::kCapacity;
constexpr std::size_t kSchemes = 4;

// This thread's CPU time: the machine is shared, so wall time would count
// other processes' turns too.
double CpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

using FrameMaker = std::vector<ArchiveFrame> (*)(std::size_t, std::size_t);
// Per channel, per block, the block's values.
using ChannelBlocks = std::array<std::vector<std::vector<double>>, kChannelCount>;
using Blobs = std::array<std::vector<std::vector<std::uint8_t>>, kChannelCount>;

ChannelBlocks ValueBlocks(FrameMaker make) {
    const std::vector<ArchiveFrame> frames = make(0, kFrames);
    ChannelBlocks blocks;
    for (auto& channel : blocks) channel.resize(kBlocks);
    for (std::size_t n = 0; n < frames.size(); ++n) {
        for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
            blocks[channel][n / RecordBlock::kCapacity].push_back(frames[n].values[channel]);
        }
    }
    return blocks;
}

Blobs EncodeAll(const ChannelBlocks& blocks) {
    Blobs blobs;
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        for (const auto& block : blocks[channel]) blobs[channel].push_back(ValueBlockCodec::Encode(block));
    }
    return blobs;
}

std::size_t ChannelBytes(const std::vector<std::vector<std::uint8_t>>& blobs) {
    std::size_t bytes = 0;
    for (const auto& blob : blobs) bytes += blob.size();
    return bytes;
}

// Bytes a value over all channels and in the largest channel, and how many
// blocks took each scheme.
void CountSizes(benchmark::State& state, const Blobs& blobs) {
    std::size_t bytes = 0;
    std::size_t largest = 0;
    std::array<std::size_t, kSchemes> schemes{};
    for (const auto& channel : blobs) {
        bytes += ChannelBytes(channel);
        largest = std::max(largest, ChannelBytes(channel));
        for (const auto& blob : channel) ++schemes[blob.front()];
    }
    const auto values = static_cast<double>(kFrames * kChannelCount);
    state.counters["bytes_per_value"] = static_cast<double>(bytes) / values;
    state.counters["largest_channel_bytes_per_value"] = static_cast<double>(largest) / static_cast<double>(kFrames);
    const char* const names[kSchemes] = {"plain_blocks", "same_blocks", "integer_blocks", "dictionary_blocks"};
    for (std::size_t scheme = 0; scheme < kSchemes; ++scheme) {
        state.counters[names[scheme]] = static_cast<double>(schemes[scheme]);
    }
}

void BM_DecodeValueBlocks(benchmark::State& state, FrameMaker make) {
    const Blobs blobs = EncodeAll(ValueBlocks(make));
    std::array<double, kChannelCount> channelNs{};
    std::vector<double> values;
    for (auto _ : state) {
        for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
            const double start = CpuNs();
            for (const auto& blob : blobs[channel]) {
                if (!ValueBlockCodec::Decode(blob, values)) state.SkipWithError("a block did not decode");
                benchmark::DoNotOptimize(values.data());
            }
            channelNs[channel] += CpuNs() - start;
        }
    }
    const auto valuesRead = static_cast<double>(state.iterations()) * static_cast<double>(kFrames);
    double totalNs = 0;
    for (const double ns : channelNs) totalNs += ns;
    state.counters["decode_ns_per_value"] = totalNs / valuesRead / static_cast<double>(kChannelCount);
    // ns a value of the slowest channel: also its ms for a million records.
    state.counters["slowest_channel_ns_per_value"] = *std::max_element(channelNs.begin(), channelNs.end()) / valuesRead;
    CountSizes(state, blobs);
}

void BM_EncodeValueBlocks(benchmark::State& state, FrameMaker make) {
    const ChannelBlocks blocks = ValueBlocks(make);
    double ns = 0;
    for (auto _ : state) {
        const double start = CpuNs();
        for (const auto& channel : blocks) {
            for (const auto& block : channel) benchmark::DoNotOptimize(ValueBlockCodec::Encode(block));
        }
        ns += CpuNs() - start;
    }
    state.counters["encode_ns_per_value"] =
        ns / static_cast<double>(state.iterations()) / static_cast<double>(kFrames * kChannelCount);
}

BENCHMARK_CAPTURE(BM_DecodeValueBlocks, pseudo_random, &ArchiveFrames)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeValueBlocks, drifting, &DriftingArchiveFrames)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeValueBlocks, pseudo_random, &ArchiveFrames)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeValueBlocks, drifting, &DriftingArchiveFrames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelorin::bench

BENCHMARK_MAIN();
