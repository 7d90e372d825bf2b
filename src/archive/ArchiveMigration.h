#pragma once

#include <cstdint>
#include <string>

#include "archive/MigrationTarget.h"

namespace pelorin {

// Brings the tables from `fromVersion` up to kArchiveSchemaVersion, one
// step a version, each step described once for both back ends. Runs in the
// caller's transaction, which holds the archive for itself: a kill or a
// failure leaves the version it had, whole.
// How far it got is told to `notice`, which may stop it (Cancelled).
ArchiveResult MigrateArchive(MigrationTarget& target, std::int64_t fromVersion, const ArchiveNotice& notice = {});

// "upgrading the archive WHERE from version 1 to version 2"
std::string ArchiveUpgradeWords(const std::string& where, std::int64_t fromVersion);

// 16 random bytes as 32 hexadecimal digits: an archive's id.
std::string NewArchiveId();

}  // namespace pelorin
