#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "telemetry/FileResult.h"

namespace pelorin {

// The whole of a small file a user hands the program (a chart setup, a
// limits file), or nothing with the result of a failed or refused read: a
// file larger than `largest` bytes is refused with `tooLarge` as the reason.
// The size is read as it comes, since a file may grow after it was opened.
std::optional<std::string> ReadSmallFileText(const std::string& path, std::size_t largest,
                                             const std::string& tooLarge, FileResult& result);

}  // namespace pelorin
