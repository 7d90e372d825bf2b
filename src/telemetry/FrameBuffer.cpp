/*
 * Keeps frame bytes at 1-based positions: position p is array index p-1, and a position outside 1
 * to 512 is ignored on writes and reads as 0, so decoders can use positions as the frame numbers
 * them.
 */
#include "telemetry/FrameBuffer.h"

#include <algorithm>

namespace pelorin {

void FrameBuffer::Store(std::span<const std::uint8_t> frame) {
    StoreAt(1, frame);
    frameLength_ = frame.size();
}

void FrameBuffer::StoreAt(std::size_t first, std::span<const std::uint8_t> bytes) {
    if (first < 1 || first > kSize) {
        return;
    }
    // Room from `first` to 512: a `first` of 500 leaves 13 bytes, and a longer span is cut there.
    const std::size_t room = kSize - (first - 1);
    const std::size_t count = std::min(room, bytes.size());
    std::copy_n(bytes.begin(), count, bytes_.begin() + static_cast<std::ptrdiff_t>(first - 1));
}

std::uint8_t FrameBuffer::At(std::size_t position) const {
    if (position < 1 || position > kSize) {
        return 0;
    }
    return bytes_[position - 1];
}

void FrameBuffer::Set(std::size_t position, std::uint8_t value) {
    if (position >= 1 && position <= kSize) {
        bytes_[position - 1] = value;
    }
}

std::span<const std::uint8_t> FrameBuffer::StoredFrame() const {
    // The min guards a FrameLength above 512, which Store or SetFrameLength can set.
    return std::span<const std::uint8_t>(bytes_).first(std::min(frameLength_, kSize));
}

}  // namespace pelorin
