#include "archive/ValueDictionary.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace pelorin {
namespace {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// Bit patterns as unsigned numbers in the order of the values they are.
std::uint64_t OrderKey(std::uint64_t bits) { return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit; }
std::uint64_t BitsOfKey(std::uint64_t key) { return (key & kSignBit) != 0 ? key & ~kSignBit : ~key; }

}  // namespace

std::optional<ValueDictionary> ValueDictionary::Make(std::span<const double> values, std::size_t maxEntries) {
    // A hash table at most half full finds each value's entry in a probe or
    // two; sorting only the distinct keys afterwards is cheap, where a block
    // holds few of them.
    const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(2 * values.size(), 16));
    const int shift = 64 - std::countr_zero(slotCount);
    // 1 + the entry's number in the order first seen; 0 where free.
    std::vector<std::uint32_t> slots(slotCount);
    std::vector<std::uint64_t> keys;
    ValueDictionary dictionary;
    dictionary.indexes_.reserve(values.size());
    for (const double value : values) {
        const std::uint64_t key = OrderKey(std::bit_cast<std::uint64_t>(value));
        std::size_t slot = static_cast<std::size_t>(key * 0x9E3779B97F4A7C15 >> shift);
        while (slots[slot] != 0 && keys[slots[slot] - 1] != key) slot = (slot + 1) & (slotCount - 1);
        if (slots[slot] == 0) {
            if (keys.size() == maxEntries) return std::nullopt;
            keys.push_back(key);
            slots[slot] = static_cast<std::uint32_t>(keys.size());
        }
        dictionary.indexes_.push_back(slots[slot] - 1);
    }

    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::int64_t> rank(keys.size());
    dictionary.entries_.reserve(keys.size());
    for (std::size_t place = 0; place < order.size(); ++place) {
        rank[order[place]] = static_cast<std::int64_t>(place);
        dictionary.entries_.push_back(BitsOfKey(keys[order[place]]));
    }
    for (std::int64_t& index : dictionary.indexes_) index = rank[static_cast<std::size_t>(index)];
    return dictionary;
}

}  // namespace pelorin
