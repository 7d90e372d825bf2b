/*
 * Copies frames between archives in batches and resumes from a cursor kept for each peer. It
 * starts at 0 when the peer was remade or when the cursor lies past the source's highest position,
 * then repeats read, add and save until a read no longer moves the cursor.
 */
#include "archive/ArchiveSync.h"

#include <vector>

namespace pelorin {

ArchiveResult CopyNewFrames(MissionArchive& from, MissionArchive& to, MissionArchive& cursors, const SyncPeer& peer,
                            AddCounts& counts, SyncRestart& restart, std::size_t batchSize) {
    std::int64_t cursor = 0;
    bool remade = false;
    restart = SyncRestart::None;
    if (auto result = cursors.SyncCursor(peer, cursor, remade); !result.Ok()) return result;
    if (remade) restart = SyncRestart::PeerRemade;
    std::int64_t highest = 0;
    if (auto result = from.HighestPosition(highest); !result.Ok()) return result;
    // A cursor at 500 against a highest position of 300 cannot belong to this source, so the copy
    // starts over.
    if (cursor > highest) {
        cursor = 0;
        restart = SyncRestart::CursorBeyondEnd;
    }
    for (;;) {
        std::vector<ArchiveFrame> batch;
        const std::int64_t before = cursor;
        auto read = from.ReadFramesAfter(cursor, batchSize, [&](const ArchiveFrame& frame) { batch.push_back(frame); });
        if (!read.Ok()) return read;
        // ReadFramesAfter moves the cursor past what it read, so an unmoved cursor means nothing
        // is left.
        if (cursor == before) {
            // A restart with nothing to send still keeps the peer's cursor:
            // the next sync then finds its own id.
            return restart != SyncRestart::None ? cursors.SetSyncCursor(peer, cursor) : ArchiveResult{};
        }
        if (auto result = to.Add(batch, counts); !result.Ok()) return result;
        // The cursor is saved only after its batch is added, so a sync that is cut off resends
        // that batch rather than skipping it.
        if (auto result = cursors.SetSyncCursor(peer, cursor); !result.Ok()) return result;
    }
}

}  // namespace pelorin
