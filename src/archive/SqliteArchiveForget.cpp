// Taking a station's receptions out of the SQLite archive.
#include <sqlite3.h>

#include "archive/SqliteArchive.h"
#include "archive/SyncCursorSql.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {

// Counts are cleared first and filled only after the COMMIT, so a forget that fails or is rolled
// back reports nothing taken out.
ArchiveResult SqliteArchive::Forget(const std::string& station, TimeRange range, ForgetCounts& counts) {
    counts = {};
    if (readOnly_) {
        return ArchiveResult::Failed(ArchiveFault::ReadOnly, path_ + ": the archive is read-only; nothing was forgotten");
    }
    if (auto result = BeginWriting(); !result.Ok()) return result;
    ForgetCounts made;
    // The damage check runs once per connection, inside the first write's transaction; checked_ is
    // set only after a commit, so a failed first forget checks again next time.
    ArchiveResult result = checked_ ? ArchiveResult{} : CheckDamage();
    if (result.Ok()) result = ForgetInTransaction(station, range, made);
    // The shared statements are reset before the COMMIT, so none is left mid-step inside the
    // transaction.
    ResetStatements();
    if (result.Ok()) result = Execute("COMMIT");
    if (!result.Ok()) {
        // The ROLLBACK undoes this forget's reception, frame and block changes together.
        sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        return result;
    }
    checked_ = true;
    counts = made;
    return {};
}

ArchiveResult SqliteArchive::ForgetInTransaction(const std::string& station, TimeRange range, ForgetCounts& counts) {
    SqliteStatement find(database_, "SELECT id FROM stations WHERE name = $1");
    // No station row (SQLITE_DONE) is its own fault, UnknownStation; any other step result is a
    // failure to read.
    const int found = find.Bind(1, StorableText(station)).Step();
    if (found == SQLITE_DONE) {
        return ArchiveResult::Failed(ArchiveFault::UnknownStation,
                                     path_ + ": no reception of station " + station + "; nothing was changed");
    }
    if (found != SQLITE_ROW) return Failed("cannot forget");
    const std::int64_t stationId = find.Int64(0);
    if (auto result = LoadState(); !result.Ok()) return result;
    // Emptied so that SaveChangedBlocks writes only the blocks this forget changed.
    touched_.clear();

    SqliteStatement highest(database_, kHighestPositionSql);
    if (highest.Step() != SQLITE_ROW) return Failed("cannot forget");
    // Read before anything is deleted, for KeepHighestPosition to compare with afterwards.
    const std::int64_t highestBefore = highest.Int64(0);
    // Receptions without a time go with the whole mission only.
    const char* const where = "station = $1 AND (time_ms BETWEEN $2 AND $3 OR ($4 AND time_ms = $5))";
    std::vector<std::int64_t> frames;
    SqliteStatement affected(database_, std::string("SELECT DISTINCT frame FROM receptions WHERE ") + where);
    SqliteStatement remove(database_, std::string("DELETE FROM receptions WHERE ") + where);
    // Both statements get the same bindings, so the frames collected are those of exactly the
    // receptions deleted; a range of 1000..2000 binds $4 to 0, so only receptions timed within it
    // match.
    for (SqliteStatement* statement : {&affected, &remove}) {
        statement->Bind(1, stationId).Bind(2, range.fromMs).Bind(3, range.toMs);
        statement->Bind(4, std::int64_t{range.IsWhole()}).Bind(5, kNoArchiveTime);
    }
    int step = SQLITE_ROW;
    while ((step = affected.Step()) == SQLITE_ROW) frames.push_back(affected.Int64(0));
    // The frames are read to the end before the delete runs, because the delete takes away the
    // very rows they are found by.
    if (step != SQLITE_DONE || remove.Step() != SQLITE_DONE) return Failed("cannot forget");
    // sqlite3_changes gives the rows of the last statement run, the DELETE: the receptions taken
    // out.
    counts.receptions = sqlite3_changes(database_);
    for (const std::int64_t frame : frames) {
        if (auto result = ForgetFrame(frame, counts); !result.Ok()) return result;
    }
    if (auto result = KeepHighestPosition(highestBefore); !result.Ok()) return result;
    return SaveChangedBlocks();
}

// A frame that lost receptions: taken out where none is left, else timed again.
ArchiveResult SqliteArchive::ForgetFrame(std::int64_t frameId, ForgetCounts& counts) {
    SqliteStatement row(database_, "SELECT time_ms, record FROM frames WHERE id = $1");
    if (row.Bind(1, frameId).Step() != SQLITE_ROW) return Failed("cannot forget");
    // NULL columns become the KnownFrame defaults: no time, and -1 for no record.
    KnownFrame known;
    known.id = frameId;
    known.found = true;
    known.timeMs = row.IsNull(0) ? kNoArchiveTime : row.Int64(0);
    known.record = row.IsNull(1) ? -1 : row.Int64(1);
    SqliteStatement left(database_, "SELECT count(*) FROM receptions WHERE frame = $1");
    if (left.Bind(1, frameId).Step() != SQLITE_ROW) return Failed("cannot forget");
    // Receptions are left from other stations or other times: the frame stays and is timed again
    // from them; a move is counted only for a frame that has a record.
    if (left.Int64(0) > 0) {
        bool moved = false;
        if (auto result = RetimeFrame(known, &moved); !result.Ok()) return result;
        if (moved && known.record >= 0) ++counts.movedRecords;
        return {};
    }
    if (known.record >= 0) {
        // The record stays in its block, with its time set to kRemovedRecordTime.
        if (auto result = MoveRecordTime(known, kRemovedRecordTime); !result.Ok()) return result;
        ++counts.records;
    }
    if (auto result = RemoveFrame(frameId); !result.Ok()) return result;
    ++counts.frames;
    return {};
}

// An add looks a frame up by its hash's probes from 0 until one is free: the
// last frame of the same hash takes the probe of the one removed, so that
// none stays behind a gap.
ArchiveResult SqliteArchive::RemoveFrame(std::int64_t frameId) {
    SqliteStatement key(database_, "SELECT hash, probe FROM frames WHERE id = $1");
    if (key.Bind(1, frameId).Step() != SQLITE_ROW) return Failed("cannot forget");
    const std::int64_t hash = key.Int64(0);
    const std::int64_t probe = key.Int64(1);
    SqliteStatement remove(database_, "DELETE FROM frames WHERE id = $1");
    // With frames of hash H at probes 0, 1 and 2, removing probe 0 gives probe 2's frame probe 0,
    // leaving 0 and 1; removing probe 2 changes nothing, since no probe is greater.
    SqliteStatement close(database_,
                          "UPDATE frames SET probe = ?2 WHERE hash = ?1 AND probe > ?2 AND "
                          "probe = (SELECT max(probe) FROM frames WHERE hash = ?1)");
    close.Bind(1, hash).Bind(2, probe);
    // The delete runs first, so max(probe) is taken over the frames that are left.
    if (remove.Bind(1, frameId).Step() != SQLITE_DONE || close.Step() != SQLITE_DONE) return Failed("cannot forget");
    return {};
}

// See kKeepPositionSql.
ArchiveResult SqliteArchive::KeepHighestPosition(std::int64_t highest) {
    SqliteStatement now(database_, kHighestPositionSql);
    if (now.Step() != SQLITE_ROW) return Failed("cannot forget");
    // The removal did not lower the highest position: there is nothing to keep.
    if (now.Int64(0) >= highest) return {};
    SqliteStatement drop(database_, kDropPositionKeeperSql);
    SqliteStatement keep(database_, kKeepPositionSql);
    keep.Bind(1, highest).Bind(2, kNoArchiveTime);
    // The earlier keeper row goes before the new one is put in, carrying the position from before
    // the forget and no time.
    if (drop.Step() != SQLITE_DONE || keep.Step() != SQLITE_DONE) return Failed("cannot forget");
    return {};
}

}  // namespace pelorin
