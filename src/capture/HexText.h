#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pelorin {

// True when the text is a whole number of bytes in hex digits of either
// case, at least one.
bool IsHexBytes(std::string_view hex);

// Appends the bytes the hex digits spell; false, with `out` as it was, when
// the text is not IsHexBytes.
bool AppendHexBytes(std::string_view hex, std::vector<std::uint8_t>& out);

}  // namespace pelorin
