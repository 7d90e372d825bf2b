#pragma once

#include <optional>
#include <string_view>

namespace pelorin {

enum class PictureFormat { Png, Svg, Pdf };

// The format a picture file's name asks for by its extension (".png",
// ".svg", ".pdf", any case); nothing for another one.
std::optional<PictureFormat> PictureFormatOfName(std::string_view name);

}  // namespace pelorin
