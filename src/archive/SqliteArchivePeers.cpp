// The SQLite archive's version, its id and its sync cursors.
#include <sqlite3.h>

#include "archive/ArchiveMigration.h"
#include "archive/ArchiveSchema.h"
#include "archive/SqliteArchive.h"
#include "archive/SqliteMigrationTarget.h"
#include "archive/SyncCursorSql.h"

namespace pelorin {

ArchiveResult SqliteArchive::Upgrade(const ArchiveNotice& notice) {
    // The write lock first: of two processes opening an old archive at once,
    // the second finds it upgraded already once the first has committed.
    if (auto result = BeginWriting(); !result.Ok()) return result;
    std::int64_t found = 0;
    // Read under the write lock, so this is the version this connection will migrate from.
    ArchiveResult result = ReadVersion(found);
    if (result.Ok() && found < kArchiveSchemaVersion) {
        // The notice hears of the upgrade before any table is changed.
        if (notice) notice(ArchiveUpgradeWords(path_, found));
        SqliteMigrationTarget target(database_);
        if (auto migrated = MigrateArchive(target, found, notice); !migrated.Ok()) {
            // A cancel keeps the migration's own words; any other failure gets SQLite's error
            // through Failed.
            result = migrated.fault == ArchiveFault::Cancelled
                         ? ArchiveResult::Failed(ArchiveFault::Cancelled, path_ + ": " + migrated.error)
                         : Failed("cannot upgrade the archive");
        }
        if (result.Ok()) result = Execute("COMMIT");
        if (!result.Ok()) {
            // A failed migration from version 2 thus ends with "; it stays at version 2", which
            // the ROLLBACK below makes true.
            result.error += "; it stays at version " + std::to_string(found);
        }
    } else {
        // Already at this version (another process upgraded first), or the version could not be
        // read: the COMMIT lets go of the write lock, and a failed read still returns through the
        // ROLLBACK below.
        Execute("COMMIT");
    }
    if (!result.Ok()) {
        sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        return result;
    }
    version_ = kArchiveSchemaVersion;
    return {};
}

ArchiveResult SqliteArchive::NeedsUpgrade() const {
    // A connection still at an earlier version refuses the id and cursor calls with a ReadOnly
    // fault that names the command bringing the archive up to date.
    if (version_ >= kArchiveSchemaVersion) return {};
    return ArchiveResult::Failed(ArchiveFault::ReadOnly,
                                 path_ + ": an archive of version " + std::to_string(version_) +
                                     ", read as it is; pelorin-decode --archive " + path_ +
                                     " --archive-upgrade brings it up to version " +
                                     std::to_string(kArchiveSchemaVersion));
}

ArchiveResult SqliteArchive::ArchiveId(std::string& id) {
    if (auto result = NeedsUpgrade(); !result.Ok()) return result;
    SqliteStatement read(database_, kReadArchiveIdSql);
    // A NULL id counts as a failure to read.
    if (read.Step() != SQLITE_ROW || read.IsNull(0)) return Failed("cannot read the archive's id");
    id = read.Text(0);
    return {};
}

ArchiveResult SqliteArchive::HighestPosition(std::int64_t& position) {
    SqliteStatement read(database_, kHighestPositionSql);
    if (read.Step() != SQLITE_ROW) return Failed("cannot read");
    position = read.Int64(0);
    return {};
}

ArchiveResult SqliteArchive::SyncCursor(const SyncPeer& peer, std::int64_t& cursor, bool& remade) {
    if (auto result = NeedsUpgrade(); !result.Ok()) return result;
    SqliteStatement find(database_, kFindPeerCursorSql);
    const int step = find.Bind(1, peer.archiveId).Bind(2, peer.direction).Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Failed("cannot read");
    // No cursor for this archive id and direction: the sync starts from position 0.
    cursor = step == SQLITE_ROW ? find.Int64(0) : 0;
    remade = false;
    if (step == SQLITE_ROW) return {};
    SqliteStatement named(database_, kCountNamedCursorsSql);
    if (named.Bind(1, peer.direction).Bind(2, peer.name).Step() != SQLITE_ROW) return Failed("cannot read");
    // The look-up by id found nothing, so any cursor of this name and direction is under another
    // id; remade tells of one.
    remade = named.Int64(0) > 0;
    return {};
}

ArchiveResult SqliteArchive::SetSyncCursor(const SyncPeer& peer, std::int64_t cursor) {
    if (auto result = NeedsUpgrade(); !result.Ok()) return result;
    if (auto result = BeginWriting(); !result.Ok()) return result;
    SqliteStatement drop(database_, kDropOtherPeerCursorsSql);
    SqliteStatement save(database_, kSavePeerCursorSql);
    ArchiveResult result;
    // Cursors of the same name and direction under other ids go first, then this one is saved, in
    // one transaction: both take effect or neither does.
    if (drop.Bind(1, peer.direction).Bind(2, peer.name).Bind(3, peer.archiveId).Step() != SQLITE_DONE ||
        save.Bind(1, peer.archiveId).Bind(2, peer.direction).Bind(3, peer.name).Bind(4, cursor).Step() != SQLITE_DONE) {
        result = Failed("cannot save the sync's progress");
    }
    // Both statements are replaced with empty ones before the COMMIT, so neither is still running
    // inside the transaction.
    drop = {};
    save = {};
    if (result.Ok()) result = Execute("COMMIT");
    if (!result.Ok()) sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    return result;
}

}  // namespace pelorin
