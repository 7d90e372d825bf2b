#include "telemetry/ByteFields.h"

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

// Unsigned fields are whole numbers of their bytes, most significant first:
// the same value BytesToNumber gives them, without its general steps, as
// every record reads fifteen of them.
std::int32_t ReadU16BE(const FrameBuffer& buffer, std::size_t position) {
    return static_cast<std::int32_t>(buffer.At(position)) << 8 | buffer.At(position + 1);
}

std::uint32_t ReadU32BE(const FrameBuffer& buffer, std::size_t position) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | buffer.At(position + i);
    return value;
}

}  // namespace pelorin
