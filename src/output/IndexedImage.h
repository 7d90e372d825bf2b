#pragma once

#include <cstdint>
#include <vector>

namespace pelorin {

// An image of at most 256 colours: a palette of 0xRRGGBB colours and one
// palette index per pixel.
struct IndexedImage {
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indices;
    // The palette index of the transparent colour, or -1 when the image
    // does not hold it.
    int transparentIndex = -1;
};

// Reduces 0xRRGGBB pixels to at most 256 colours: the most frequent colours
// are kept exactly (the transparent colour always, when present), every
// other colour takes its nearest kept neighbour.
IndexedImage QuantizeTo256Colours(const std::vector<std::uint32_t>& pixels, std::uint32_t transparentColour);

}  // namespace pelorin
