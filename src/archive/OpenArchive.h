#pragma once

#include <memory>
#include <string>

#include "archive/MissionArchive.h"

namespace pelorin {

// True for a libpq connection URI ("postgresql://..." or "postgres://...").
bool IsServerArchive(const std::string& location);

// The archive at `location`: a PostgreSQL server for a connection URI, else
// an SQLite file. Null, with `result` telling why, where it cannot be used.
std::unique_ptr<MissionArchive> OpenMissionArchive(const std::string& location, ArchiveResult& result);

}  // namespace pelorin
