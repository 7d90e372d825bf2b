#pragma once

#include <cstdint>
#include <span>

namespace pelorin {

// A keyed hash of a frame's bytes (SipHash-1-3). The key is drawn at
// random when the hash is made, so frames cannot be crafted to share one
// hash: merging the duplicates of an export stays linear on hostile input.
class FrameHash {
public:
    FrameHash();
    FrameHash(std::uint64_t key0, std::uint64_t key1) : key0_(key0), key1_(key1) {}

    std::uint64_t operator()(std::span<const std::uint8_t> bytes) const;

private:
    std::uint64_t key0_;
    std::uint64_t key1_;
};

}  // namespace pelorin
