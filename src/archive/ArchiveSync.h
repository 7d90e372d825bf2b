#pragma once

#include <string>

#include "archive/MissionArchive.h"

namespace pelorin {

// Receptions a sync copies in one transaction.
inline constexpr std::size_t kSyncBatch = 20000;

// Why a sync started a peer again from 0 although it had a cursor.
enum class SyncRestart {
    None,
    // The cursor under the peer's name belonged to another archive id: the
    // archive at that address was remade.
    PeerRemade,
    // The sending side's receptions end below the cursor.
    CursorBeyondEnd,
};

// Copies what `from` gained after the cursor that `cursors` keeps for
// `peer` into `to`, a batch a transaction, saving the cursor after each: a
// sync cut off goes on where it stopped, and a batch sent twice adds nothing.
// `restart` tells where the cursor could not be trusted and the copy began at 0.
ArchiveResult CopyNewFrames(MissionArchive& from, MissionArchive& to, MissionArchive& cursors, const SyncPeer& peer,
                            AddCounts& counts, SyncRestart& restart, std::size_t batchSize = kSyncBatch);

}  // namespace pelorin
