/*
 * Reads conf.ini into Settings. LoadSettings reads at most kMaxSettingsSize bytes through
 * InputFile and hands the text to ParseSettings. ParseSettings splits it into lines and lets
 * ApplyLine set one field per recognized key. A missing file is not reported. Other read failures
 * and an oversized file are reported, yet whatever was read is still parsed.
 */
#include "telemetry/Settings.h"

#include <cerrno>

#include "telemetry/InputFile.h"
#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

void ApplyLine(std::string_view line, Settings& settings) {
    // Only a '#' in the first column marks a comment; an indented one is not trimmed first, so it
    // falls through to the '=' test.
    if (line.empty() || line.front() == '#') return;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = Trim(line.substr(0, equals), kSpaces);
    const std::string_view value = Trim(line.substr(equals + 1), kSpaces);
    if (EqualsIgnoringCase(key, "IMAGE_PATH")) {
        settings.imagePath = std::string(value);
    } else if (EqualsIgnoringCase(key, "SCREENSHOT")) {
        // Any value other than YES, in any case, turns the button off; an empty value does too.
        settings.showSnapshotButton = EqualsIgnoringCase(value, "YES");
    }
}

}  // namespace

Settings ParseSettings(std::string_view text, Settings defaults) {
    Settings settings = std::move(defaults);
    while (!text.empty()) {
        // Stops at whichever of CR or LF comes first; npos makes substr take the rest as the last
        // line.
        const std::size_t end = text.find_first_of("\r\n");
        ApplyLine(text.substr(0, end), settings);
        if (end == std::string_view::npos) break;
        // CR LF ends one line, not two.
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
    return settings;
}

Settings LoadSettings(const std::string& path, Settings defaults, FileResult* problem) {
    FileResult ignored;
    FileResult& said = problem != nullptr ? *problem : ignored;
    said = {};
    InputFile input(path);
    if (!input.Ok()) {
        // ENOENT means there is no file, so the defaults stay and problem stays Ok.
        if (input.Status().code != ENOENT) said = input.Status();
        return defaults;
    }
    // One byte beyond the limit is read so that a file over the limit can be told apart from one
    // exactly at it.
    std::string text(kMaxSettingsSize + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const std::size_t count =
            input.Read({reinterpret_cast<std::uint8_t*>(text.data()) + length, text.size() - length});
        // A read of 0 ends the loop at end of file or on failure; Status, checked next, tells
        // which.
        if (count == 0) break;
        length += count;
    }
    if (!input.Status().Ok()) {
        said = input.Status();
    } else if (length > kMaxSettingsSize) {
        length = kMaxSettingsSize;
        said = FileResult::Failed(EFBIG, path, "only the first " + std::to_string(kMaxSettingsSize) + " bytes read");
    }
    text.resize(length);
    return ParseSettings(text, std::move(defaults));
}

}  // namespace pelorin
