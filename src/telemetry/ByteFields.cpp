#include "telemetry/ByteFields.h"

#include <array>

namespace pelorin {

double BytesToNumber(std::span<const std::uint8_t> bytes, int start, int& end, bool isUnsigned,
                     const RangeErrorSink& onBadRange) {
    const int last = static_cast<int>(bytes.size());
    if (end <= 0) {
        end = last;
    }
    if (end < start || start < 0) {
        if (onBadRange) {
            onBadRange(kBadRangeMessage);
        }
        return -1;
    }
    if (start < 1 || end > last) {
        return 0;
    }
    const auto byteAt = [&](int position) { return static_cast<double>(bytes[position - 1]); };
    double result = byteAt(start);
    double weight = 1;
    for (int i = start + 1; i <= end; ++i) {
        weight *= 256;
        const double value = byteAt(i);
        // Only the most significant byte carries the sign.
        const bool negative = i == end && !isUnsigned && value > 127;
        result += (negative ? value - 256 : value) * weight;
    }
    return result;
}

namespace {

template <std::size_t N>
double ReadBigEndian(const FrameBuffer& buffer, std::size_t position) {
    std::array<std::uint8_t, N> leastFirst{};
    for (std::size_t i = 0; i < N; ++i) {
        leastFirst[N - 1 - i] = buffer.At(position + i);
    }
    int end = static_cast<int>(N);
    return BytesToNumber(leastFirst, 1, end, true);
}

}  // namespace

std::int32_t ReadU16BE(const FrameBuffer& buffer, std::size_t position) {
    return static_cast<std::int32_t>(ReadBigEndian<2>(buffer, position));
}

std::uint32_t ReadU32BE(const FrameBuffer& buffer, std::size_t position) {
    return static_cast<std::uint32_t>(ReadBigEndian<4>(buffer, position));
}

}  // namespace pelorin
