#pragma once

#include <string>

#include "archive/MissionArchive.h"

namespace pelorin {

// Receptions a sync copies in one transaction.
inline constexpr std::size_t kSyncBatch = 20000;

// Copies what `from` gained after the cursor that `cursors` keeps under
// `peer` into `to`, a batch a transaction, saving the cursor after each: a
// sync cut off goes on where it stopped, and a batch sent twice adds nothing.
ArchiveResult CopyNewFrames(MissionArchive& from, MissionArchive& to, MissionArchive& cursors, const std::string& peer,
                            AddCounts& counts, std::size_t batchSize = kSyncBatch);

}  // namespace pelorin
