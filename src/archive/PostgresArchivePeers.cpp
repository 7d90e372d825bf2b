// The PostgreSQL archive's id and its sync cursors.
#include "archive/ArchiveSchema.h"
#include "archive/PostgresArchive.h"
#include "archive/PostgresParams.h"
#include "archive/PostgresResult.h"
#include "archive/SyncCursorSql.h"

namespace pelorin {

// Versions below kArchiveSchemaVersion get a ReadOnly failure that names the upgrade command. The
// id and sync-cursor calls check this first; HighestPosition does not.
ArchiveResult PostgresArchive::NeedsUpgrade() const {
    if (version_ >= kArchiveSchemaVersion) return {};
    return ArchiveResult::Failed(ArchiveFault::ReadOnly,
                                 name_ + ": an archive of version " + std::to_string(version_) +
                                     ", read as it is; pelorin-decode --archive URI --archive-upgrade brings it up to "
                                     "version " + std::to_string(kArchiveSchemaVersion));
}

ArchiveResult PostgresArchive::ArchiveId(std::string& id) {
    if (auto result = NeedsUpgrade(); !result.Ok()) return result;
    bool found = false;
    ArchiveResult result = GuardedBody([&] {
        const PostgresResult row = Run(kReadArchiveIdSql);
        // A missing row and a null id both count as no id. This becomes a Damaged failure only
        // when the query itself succeeded.
        found = row.Rows() == 1 && !row.IsNull(0, 0);
        if (found) id = row.Text(0, 0);
    });
    if (result.Ok() && !found) return ArchiveResult::Failed(ArchiveFault::Damaged, name_ + ": the archive has no id");
    return result;
}

ArchiveResult PostgresArchive::HighestPosition(std::int64_t& position) {
    return GuardedBody([&] { position = Run(kHighestPositionSql).Int64(0, 0); });
}

ArchiveResult PostgresArchive::SyncCursor(const SyncPeer& peer, std::int64_t& cursor, bool& remade) {
    if (auto result = NeedsUpgrade(); !result.Ok()) return result;
    return GuardedBody([&] {
        const PostgresResult row = Run(kFindPeerCursorSql, PostgresParams().Text(peer.archiveId).Text(peer.direction));
        // With no cursor for this archive id and direction, the cursor starts at position 0.
        cursor = row.Rows() == 0 ? 0 : row.Int64(0, 0);
        // remade is set only where no cursor matches the id but cursors exist under the peer's
        // name and direction.
        remade = row.Rows() == 0 &&
                 Run(kCountNamedCursorsSql, PostgresParams().Text(peer.direction).Text(peer.name)).Int64(0, 0) > 0;
    });
}

ArchiveResult PostgresArchive::SetSyncCursor(const SyncPeer& peer, std::int64_t cursor) {
    if (auto result = NeedsUpgrade(); !result.Ok()) return result;
    return GuardedBody([&] {
        // Dropping the name's other cursors and saving this one share a transaction, so a failure
        // leaves the earlier cursors as they were.
        Run("BEGIN");
        Run(kDropOtherPeerCursorsSql, PostgresParams().Text(peer.direction).Text(peer.name).Text(peer.archiveId));
        Run(kSavePeerCursorSql,
            PostgresParams().Text(peer.archiveId).Text(peer.direction).Text(peer.name).Int64(cursor));
        Run("COMMIT");
    });
}

}  // namespace pelorin
