#include "archive/ArchiveAccess.h"

#include "archive/OpenArchive.h"

namespace pelorin {

std::unique_ptr<MissionArchive> ArchiveAccess::Open(ArchiveResult& result) const {
    return OpenMissionArchive(location, result, password);
}

std::string ArchiveAccess::Shown() const { return AddressWithoutPassword(location); }

}  // namespace pelorin
