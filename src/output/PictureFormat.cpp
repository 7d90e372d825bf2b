/*
 * Picks a picture format from the end of a file name, ignoring case. The name's tail is lowered
 * and compared with each lower-case extension in turn. For example "Plot.PNG" gives Png, while
 * "plot.jpg" or "png" gives nothing.
 */
#include "output/PictureFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace pelorin {

std::optional<PictureFormat> PictureFormatOfName(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, PictureFormat>, 3> kExtensions{
        {{".png", PictureFormat::Png}, {".svg", PictureFormat::Svg}, {".pdf", PictureFormat::Pdf}}};
    for (const auto& [extension, format] : kExtensions) {
        // A name shorter than the extension cannot end with it.
        if (name.size() < extension.size()) continue;
        const std::string_view end = name.substr(name.size() - extension.size());
        const bool same = std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
        if (same) return format;
    }
    return std::nullopt;
}

}  // namespace pelorin
