#pragma once

#include <memory>
#include <string>

#include "archive/MissionArchive.h"

namespace pelorin {

// How to reach the archive in use, so that any thread can open its own
// connection to it: the SQLite file's path or the server's address, and a
// password the user gave for this run (never kept on disk).
struct ArchiveAccess {
    std::string location;
    std::string password;

    // An archive of an earlier version is upgraded first, told to `notice`.
    std::unique_ptr<MissionArchive> Open(ArchiveResult& result, const ArchiveNotice& notice = {}) const;
    // The location without any password, to show or keep.
    std::string Shown() const;
};

}  // namespace pelorin
