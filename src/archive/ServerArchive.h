#pragma once

#include <memory>
#include <string>

#include "archive/MissionArchive.h"

namespace pelorin {

// Opens the archive on a PostgreSQL server (libpq). A program chooses how by
// what it links: ServerArchiveModule.cpp opens the back end as a module
// when a server is first asked for, so that a program that never uses one
// never loads libpq and what it pulls in (TLS, Kerberos, LDAP: more than
// the rest of a start takes); ServerArchiveLinked.cpp has it linked in.
std::unique_ptr<MissionArchive> OpenServerArchive(const std::string& uri, ArchiveResult& result,
                                                  const std::string& password, ArchiveUse use,
                                                  const ArchiveNotice& notice = {});

// What the back end's module offers; its one entry point is looked up by name.
struct ServerArchiveFunctions {
    std::unique_ptr<MissionArchive> (*open)(const std::string& uri, ArchiveResult& result,
                                            const std::string& password, ArchiveUse use,
                                            const ArchiveNotice& notice);
};
inline constexpr const char* kServerArchiveEntryPoint = "PelorinServerArchiveFunctions";
inline constexpr const char* kServerArchiveModuleName = "pelorin-archive-postgres.so";

}  // namespace pelorin
