#include "capture/CaptureOrder.h"

#include <algorithm>

#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

// Bytes compare unsigned, so names with 8-bit characters sort after ASCII ones.
unsigned char FoldCase(char c) { return static_cast<unsigned char>(AsciiLower(c)); }

bool LessIgnoringCase(const std::string& left, const std::string& right) {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](char a, char b) { return FoldCase(a) < FoldCase(b); });
}

}  // namespace

std::vector<std::string> SortCapturePaths(std::vector<std::string> paths) {
    std::stable_sort(paths.begin(), paths.end(), LessIgnoringCase);
    return paths;
}

}  // namespace pelorin
