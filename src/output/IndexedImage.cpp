/*
 * Builds an indexed image by colour frequency. Each pixel's colour is counted with its top byte
 * masked off. The colours are then sorted so the transparent one leads and the rest run from most
 * to least frequent, and the first 256 become the palette at their sorted positions. Each colour
 * beyond those is mapped to its nearest palette entry, skipping the transparent slot. Each pixel
 * then looks up its colour's index.
 */
#include "output/IndexedImage.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace pelorin {
namespace {

constexpr std::size_t kPaletteSize = 256;

int Channel(std::uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// Squared distance over the three channels. Each difference lies within ±255, so the sum is at
// most 3×255² = 195075 and fits an int.
int DistanceSquared(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (const int shift : {16, 8, 0}) {
        const int difference = Channel(a, shift) - Channel(b, shift);
        sum += difference * difference;
    }
    return sum;
}

// The nearest palette colour, never the transparent one: only that exact
// colour is to be see-through.
std::uint8_t NearestIndex(std::uint32_t colour, const std::vector<std::uint32_t>& palette, int transparentIndex) {
    std::size_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // transparentIndex is -1 when the palette lacks that colour, so then no entry is skipped.
        if (static_cast<int>(i) == transparentIndex) continue;
        const int distance = DistanceSquared(colour, palette[i]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

IndexedImage QuantizeTo256Colours(const std::vector<std::uint32_t>& pixels, std::uint32_t transparentColour) {
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (const std::uint32_t pixel : pixels) ++counts[pixel & 0xFFFFFF];
    std::vector<std::pair<std::uint32_t, std::size_t>> byFrequency(counts.begin(), counts.end());
    // The transparent colour first, then the most frequent; ties by colour for a stable result.
    std::sort(byFrequency.begin(), byFrequency.end(), [&](const auto& a, const auto& b) {
        if ((a.first == transparentColour) != (b.first == transparentColour)) return a.first == transparentColour;
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });

    IndexedImage image;
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    for (std::size_t i = 0; i < std::min(kPaletteSize, byFrequency.size()); ++i) {
        image.palette.push_back(byFrequency[i].first);
        indexOf.emplace(byFrequency[i].first, static_cast<std::uint8_t>(i));
    }
    // The sort puts the transparent colour first whenever it was counted, so checking the front is
    // enough.
    if (!image.palette.empty() && image.palette.front() == transparentColour) image.transparentIndex = 0;
    for (std::size_t i = kPaletteSize; i < byFrequency.size(); ++i) {
        indexOf.emplace(byFrequency[i].first, NearestIndex(byFrequency[i].first, image.palette, image.transparentIndex));
    }
    image.indices.reserve(pixels.size());
    // Every masked pixel colour has an entry: the first 256 colours by their own slot, the others
    // by their nearest one, so at() finds each.
    for (const std::uint32_t pixel : pixels) image.indices.push_back(indexOf.at(pixel & 0xFFFFFF));
    return image;
}

}  // namespace pelorin
