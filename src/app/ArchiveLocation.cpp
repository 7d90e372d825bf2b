#include "app/ArchiveLocation.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "output/DefaultPacketLogPath.h"

namespace pelorin {

std::string ArchiveLocationOf(const DecodeOptions& options, std::string& error) {
    if (options.archive) return *options.archive;
    if (const char* environment = std::getenv("PELORIN_ARCHIVE"); environment != nullptr && *environment != '\0') {
        return environment;
    }
    const std::string packetLog = ThisProgramPacketLogPath();
    if (packetLog.empty()) {
        error = "no folder for the default archive: neither XDG_DATA_HOME nor HOME names one (give --archive)";
        return {};
    }
    return std::filesystem::path(packetLog).replace_filename("archive.sqlite").string();
}

std::string ThisStationName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "this station";
    return name;
}

}  // namespace pelorin
