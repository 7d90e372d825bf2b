#include "output/SnapshotPath.h"

#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

// The name without its extension when that is kss or log.
std::string_view StemOfCapture(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return name;
    const std::string_view extension = name.substr(dot + 1);
    return EqualsIgnoringCase(extension, "kss") || EqualsIgnoringCase(extension, "log") ? name.substr(0, dot) : name;
}

}  // namespace

SnapshotPaths SnapshotFileNames(std::string_view imagePath, std::string_view capturePath) {
    const std::size_t slash = capturePath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? capturePath : capturePath.substr(slash + 1);
    if (name.empty()) name = "snapshot";
    const std::string stem = std::string(imagePath) + std::string(StemOfCapture(name));
    return {stem + ".bmp", stem + ".png"};
}

}  // namespace pelorin
