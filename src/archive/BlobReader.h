#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelorin {

// The variable-length numbers of the archive's value blocks: 7 bits a
// byte, the lowest first, the top bit set on every byte but the last; a
// signed number as its zigzag form (s << 1) ^ (s >> 63), so that a small
// negative number is short too.
inline std::uint64_t ZigZag(std::int64_t number) {
    return static_cast<std::uint64_t>(number) << 1 ^ static_cast<std::uint64_t>(number >> 63);
}
inline std::int64_t UnZigZag(std::uint64_t zigzag) {
    return static_cast<std::int64_t>(zigzag >> 1 ^ (~(zigzag & 1) + 1));
}
inline std::size_t VarintSize(std::uint64_t number) {
    std::size_t size = 1;
    for (; number >= 0x80; number >>= 7) ++size;
    return size;
}
inline void AppendVarint(std::vector<std::uint8_t>& blob, std::uint64_t number) {
    for (; number >= 0x80; number >>= 7) blob.push_back(static_cast<std::uint8_t>(number | 0x80));
    blob.push_back(static_cast<std::uint8_t>(number));
}

// Reads a blob front to back; every read checks what is left of it, so a
// damaged blob fails a read instead of being read past its end.
class BlobReader {
public:
    explicit BlobReader(std::span<const std::uint8_t> blob) : blob_(blob) {}

    std::size_t Left() const { return blob_.size() - position_; }
    bool AtEnd() const { return position_ == blob_.size(); }

    std::optional<std::span<const std::uint8_t>> Take(std::size_t size) {
        if (size > Left()) return std::nullopt;
        const auto taken = blob_.subspan(position_, size);
        position_ += size;
        return taken;
    }
    bool Byte(std::uint8_t& byte) {
        if (AtEnd()) return false;
        byte = blob_[position_++];
        return true;
    }
    bool Varint(std::uint64_t& number) {
        number = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            std::uint8_t byte = 0;
            if (!Byte(byte)) return false;
            // The tenth byte holds bit 63 only.
            if (shift == 63 && byte > 1) return false;
            number |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return true;
        }
        return false;
    }
    bool Signed(std::int64_t& number) {
        std::uint64_t zigzag = 0;
        if (!Varint(zigzag)) return false;
        number = UnZigZag(zigzag);
        return true;
    }

private:
    std::span<const std::uint8_t> blob_;
    std::size_t position_ = 0;
};

}  // namespace pelorin
