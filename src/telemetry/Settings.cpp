#include "telemetry/Settings.h"

#include <fstream>
#include <sstream>

#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

std::string_view TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void ApplyLine(std::string_view line, Settings& settings) {
    if (line.empty() || line.front() == '#') return;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = TrimSpaces(line.substr(0, equals));
    const std::string_view value = TrimSpaces(line.substr(equals + 1));
    if (EqualsIgnoringCase(key, "IMAGE_PATH")) {
        settings.imagePath = std::string(value);
    } else if (EqualsIgnoringCase(key, "SCREENSHOT")) {
        settings.showSnapshotButton = EqualsIgnoringCase(value, "YES");
    }
}

}  // namespace

Settings ParseSettings(std::string_view text, Settings defaults) {
    Settings settings = std::move(defaults);
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        ApplyLine(text.substr(0, end), settings);
        if (end == std::string_view::npos) break;
        // CR LF ends one line, not two.
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
    return settings;
}

Settings LoadSettings(const std::string& path, Settings defaults) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return defaults;
    std::ostringstream text;
    text << file.rdbuf();
    return ParseSettings(text.str(), std::move(defaults));
}

}  // namespace pelorin
