#include "archive/ArchiveSync.h"

#include <vector>

namespace pelorin {

ArchiveResult CopyNewFrames(MissionArchive& from, MissionArchive& to, MissionArchive& cursors, const std::string& peer,
                            AddCounts& counts, std::size_t batchSize) {
    std::int64_t cursor = 0;
    if (auto result = cursors.SyncCursor(peer, cursor); !result.Ok()) return result;
    for (;;) {
        std::vector<ArchiveFrame> batch;
        const std::int64_t before = cursor;
        auto read = from.ReadFramesAfter(cursor, batchSize, [&](const ArchiveFrame& frame) { batch.push_back(frame); });
        if (!read.Ok()) return read;
        if (cursor == before) return {};
        if (auto result = to.Add(batch, counts); !result.Ok()) return result;
        if (auto result = cursors.SetSyncCursor(peer, cursor); !result.Ok()) return result;
    }
}

}  // namespace pelorin
