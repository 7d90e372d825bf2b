#include "capture/CaptureOrder.h"

#include <algorithm>

namespace pelorin {
namespace {

unsigned char FoldCase(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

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
