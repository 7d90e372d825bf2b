#include "output/SnapshotPath.h"

#include <filesystem>
#include <system_error>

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

// The image path as the names' beginning: a folder named without its
// closing separator is that folder, not a prefix in its parent's.
std::string NamePrefix(std::string_view imagePath) {
    std::string prefix(imagePath);
    if (prefix.empty() || prefix.back() == '/') return prefix;
    std::error_code error;
    if (std::filesystem::is_directory(prefix, error)) prefix += '/';
    return prefix;
}

}  // namespace

SnapshotPaths SnapshotFileNames(std::string_view imagePath, std::string_view capturePath) {
    const std::size_t slash = capturePath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? capturePath : capturePath.substr(slash + 1);
    if (name.empty()) name = "snapshot";
    const std::string stem = NamePrefix(imagePath) + std::string(StemOfCapture(name));
    return {stem + ".bmp", stem + ".png"};
}

}  // namespace pelorin
