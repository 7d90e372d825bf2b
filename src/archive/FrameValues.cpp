/*
 * Decodes archived frames, which are stored from their addresses on, by putting a 0 byte in front
 * where the decoder expects the KISS command byte, and checks the same length the decoder needs.
 */
#include "archive/FrameValues.h"

#include <vector>

#include "telemetry/ChannelValues.h"
#include "telemetry/FrameBuffer.h"
#include "telemetry/FrameDecoder.h"

namespace pelorin {

std::array<double, kChannelCount> DecodeFrameValues(std::span<const std::uint8_t> frameBytes) {
    // The decoder reads a frame from its KISS command byte on.
    std::vector<std::uint8_t> frame;
    frame.reserve(frameBytes.size() + 1);
    frame.push_back(0);
    frame.insert(frame.end(), frameBytes.begin(), frameBytes.end());
    FrameBuffer buffer;
    buffer.Store(frame);
    buffer.SetFrameLength(frame.size());
    return DecodeChannelValues(buffer);
}

bool GivesRecord(std::span<const std::uint8_t> frameBytes) {
    // The +1 is that added byte.
    return frameBytes.size() + 1 >= FrameDecoder::kShortestDecodedFrameLength;
}

}  // namespace pelorin
