/*
 * Opens a server archive by handing every argument straight to PostgresArchive::Open, with no
 * module to load first.
 */
#include "archive/PostgresArchive.h"
#include "archive/ServerArchive.h"

namespace pelorin {

std::unique_ptr<MissionArchive> OpenServerArchive(const std::string& uri, ArchiveResult& result,
                                                  const std::string& password, ArchiveUse use,
                                                  const ArchiveNotice& notice) {
    return PostgresArchive::Open(uri, result, password, use, notice);
}

}  // namespace pelorin
