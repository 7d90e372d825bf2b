#include "archive/OpenArchive.h"

#include "archive/PostgresArchive.h"
#include "archive/SqliteArchive.h"

namespace pelorin {

bool IsServerArchive(const std::string& location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<MissionArchive> OpenMissionArchive(const std::string& location, ArchiveResult& result) {
    if (IsServerArchive(location)) return PostgresArchive::Open(location, result);
    return SqliteArchive::Open(location, result);
}

}  // namespace pelorin
