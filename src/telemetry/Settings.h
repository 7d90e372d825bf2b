#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// What conf.ini chooses.
struct Settings {
    // Prefix of snapshot file names, used as written.
    std::string imagePath;
    bool showSnapshotButton = true;
};

// Applies the KEY=VALUE lines of a conf.ini text to the defaults. Lines end
// with CR, CR LF or LF; empty lines and lines beginning with "#" are
// comments; keys and YES are compared without regard to case; the value of
// IMAGE_PATH keeps its case. Unknown keys and lines without "=" are passed
// over; a later line overrides an earlier one.
Settings ParseSettings(std::string_view text, Settings defaults);

// Reads conf.ini; a missing or unreadable file leaves the defaults.
Settings LoadSettings(const std::string& path, Settings defaults);

}  // namespace pelorin
