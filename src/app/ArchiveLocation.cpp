/*
 * Finds where the archive lives and what this machine is called, for archive commands that were
 * given neither.
 */
#include "app/ArchiveLocation.h"

#include <unistd.h>

#include <climits>

#include "output/DefaultPacketLogPath.h"

namespace pelorin {

std::string ArchiveLocationOf(const DecodeOptions& options, std::string& error) {
    if (options.archive) return *options.archive;
    std::string location = ThisProgramArchivePath();
    if (location.empty()) {
        error = "no folder for the default archive: neither XDG_DATA_HOME nor HOME names one (give --archive)";
    }
    return location;
}

std::string ThisStationName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The zeroed buffer and the size less one keep the name terminated; a failure or an empty name
    // gives "this station".
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "this station";
    return name;
}

}  // namespace pelorin
