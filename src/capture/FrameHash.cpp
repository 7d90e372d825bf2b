/*
 * Computes SipHash-1-3 over a frame's bytes. Each full 8-byte word is absorbed with one round. The
 * remaining bytes and the length share a last word. Three rounds follow a final XOR into v2. The
 * key comes from std::random_device, or from the clock and the object's address when that throws.
 */
#include "capture/FrameHash.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <random>

namespace pelorin {
namespace {

struct SipState {
    std::uint64_t v0;
    std::uint64_t v1;
    std::uint64_t v2;
    std::uint64_t v3;

    void Round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    // One compression round per word: the word enters v3 before the round and v0 after it.
    void Absorb(std::uint64_t word) {
        v3 ^= word;
        Round();
        v0 ^= word;
    }
};

std::uint64_t RandomWord(std::random_device& device) {
    return static_cast<std::uint64_t>(device()) << 32 | device();
}

}  // namespace

FrameHash::FrameHash() {
    try {
        std::random_device device;
        key0_ = RandomWord(device);
        key1_ = RandomWord(device);
    } catch (...) {
        // No source of randomness: the clock is a weaker key, but a key.
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        key0_ = now * 0x9E3779B97F4A7C15ull;
        key1_ = std::rotl(now, 32) ^ reinterpret_cast<std::uintptr_t>(this);
    }
}

std::uint64_t FrameHash::operator()(std::span<const std::uint8_t> bytes) const {
    // The four state words start from fixed constants XORed with the key halves, alternating key0
    // and key1.
    SipState state{key0_ ^ 0x736f6d6570736575ull, key1_ ^ 0x646f72616e646f6dull, key0_ ^ 0x6c7967656e657261ull,
                   key1_ ^ 0x7465646279746573ull};
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        // memcpy avoids an unaligned read; the word takes the host's byte order.
        std::memcpy(&word, bytes.data() + i, 8);
        state.Absorb(word);
    }
    // The length modulo 256 fills the top byte. For 11 bytes, 8 are absorbed above, and here the
    // last 3 go into the low bytes with 11 in the top one.
    std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
    for (std::size_t shift = 0; i < bytes.size(); ++i, shift += 8) {
        last |= static_cast<std::uint64_t>(bytes[i]) << shift;
    }
    state.Absorb(last);
    // Finalization marks v2 and runs three rounds; the four words are then folded by XOR into the
    // result.
    state.v2 ^= 0xff;
    state.Round();
    state.Round();
    state.Round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace pelorin
