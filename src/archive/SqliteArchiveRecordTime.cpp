// A stored frame's time decided again from its receptions (RecordTimeOf).
#include <sqlite3.h>

#include "archive/SqliteArchive.h"

namespace pelorin {

// Clears `receptions`, then fills it with one entry of three integer columns for each row the
// frame's statement gives. The statement is reset before binding and again after reading, so no
// read stays open. A step that ends other than done returns a failure, and `receptions` keeps the
// rows read up to that point.
ArchiveResult SqliteArchive::ReceptionTimesOf(std::int64_t frameId, std::vector<ReceptionTime>& receptions) {
    receptions.clear();
    receptionTimes_.Reset();
    receptionTimes_.Bind(1, frameId);
    int step = SQLITE_ROW;
    while ((step = receptionTimes_.Step()) == SQLITE_ROW) {
        receptions.push_back({receptionTimes_.Int64(0), receptionTimes_.Int64(1), receptionTimes_.Int64(2)});
    }
    receptionTimes_.Reset();
    return step == SQLITE_DONE ? ArchiveResult{} : Failed("cannot read the receptions");
}

// `*moved` is set from the comparison before MoveRecordTime runs, so it reads true even where that
// move then fails. A frame whose derived time equals its stored time is left untouched.
ArchiveResult SqliteArchive::RetimeFrame(const KnownFrame& known, bool* moved) {
    std::vector<ReceptionTime> receptions;
    if (auto result = ReceptionTimesOf(known.id, receptions); !result.Ok()) return result;
    const std::int64_t timeMs = RecordTimeOf(receptions);
    if (moved != nullptr) *moved = timeMs != known.timeMs;
    if (timeMs == known.timeMs) return {};
    return MoveRecordTime(known, timeMs);
}

}  // namespace pelorin
