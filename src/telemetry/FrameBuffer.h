#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pelorin {

// The 512 bytes of the frame being decoded, at the positions 1 to 512.
// A frame writes its own positions only; higher positions keep what
// earlier frames left there.
class FrameBuffer {
public:
    static constexpr std::size_t kSize = 512;

    // Copies the frame to the positions 1 onwards; bytes beyond 512 are not
    // stored. FrameLength() counts the whole frame.
    void Store(std::span<const std::uint8_t> frame);
    // Copies bytes to the positions first onwards, up to position 512.
    void StoreAt(std::size_t first, std::span<const std::uint8_t> bytes);

    // Byte at a position from 1 to 512; 0 outside that range.
    std::uint8_t At(std::size_t position) const;
    void Set(std::size_t position, std::uint8_t value);

    std::size_t FrameLength() const { return frameLength_; }
    void SetFrameLength(std::size_t length) { frameLength_ = length; }

    // Positions 1 to min(FrameLength, 512).
    std::span<const std::uint8_t> StoredFrame() const;

private:
    std::array<std::uint8_t, kSize> bytes_{};
    std::size_t frameLength_ = 0;
};

}  // namespace pelorin
