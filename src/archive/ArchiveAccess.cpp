/*
 * Opens the archive for writing with the stored location and password, and gives the location with
 * any password removed for display.
 */
#include "archive/ArchiveAccess.h"

#include "archive/OpenArchive.h"

namespace pelorin {

std::unique_ptr<MissionArchive> ArchiveAccess::Open(ArchiveResult& result, const ArchiveNotice& notice) const {
    return OpenMissionArchive(location, result, password, ArchiveUse::Write, notice);
}

std::string ArchiveAccess::Shown() const { return AddressWithoutPassword(location); }

}  // namespace pelorin
