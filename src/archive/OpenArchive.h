#pragma once

#include <memory>
#include <string>

#include "archive/MissionArchive.h"

namespace pelorin {

// True for a libpq connection URI ("postgresql://..." or "postgres://...").
bool IsServerArchive(const std::string& location);

// The archive at `location`: a PostgreSQL server for a connection URI, else
// an SQLite file. Null, with `result` telling why, where it cannot be used.
// A `password` given apart is used for a server over one in the address.
// To read, nothing is made where there is no archive yet. To write, an
// archive of an earlier version is brought up to this one, told to `notice`.
std::unique_ptr<MissionArchive> OpenMissionArchive(const std::string& location, ArchiveResult& result,
                                                   const std::string& password = {},
                                                   ArchiveUse use = ArchiveUse::Write,
                                                   const ArchiveNotice& notice = {});

// The server address with any password in it taken out (the user
// information's ":secret" and a "password" parameter), for keeping and
// showing it; other locations as they are.
std::string AddressWithoutPassword(const std::string& location);

}  // namespace pelorin
