#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "telemetry/FileResult.h"

namespace pelorin {

// What conf.ini chooses.
struct Settings {
    // Prefix of snapshot file names, used as written.
    std::string imagePath;
    bool showSnapshotButton = true;
};

// No real conf.ini comes near this; the rest of a larger file is ignored.
inline constexpr std::size_t kMaxSettingsSize = std::size_t{64} * 1024;

// Applies the KEY=VALUE lines of a conf.ini text to the defaults. Lines end
// with CR, CR LF or LF; empty lines and lines beginning with "#" are
// comments; keys and YES are compared without regard to case; the value of
// IMAGE_PATH keeps its case. Unknown keys and lines without "=" are passed
// over; a later line overrides an earlier one.
Settings ParseSettings(std::string_view text, Settings defaults);

// Reads conf.ini, only a regular file and at most kMaxSettingsSize bytes of
// it; a missing or unreadable file leaves the defaults. When given,
// `problem` is set to what was not read and why; Ok() when the file was read
// whole or does not exist.
Settings LoadSettings(const std::string& path, Settings defaults, FileResult* problem = nullptr);

}  // namespace pelorin
