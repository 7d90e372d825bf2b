// Taking a station's receptions out of the PostgreSQL archive.
#include <map>
#include <set>
#include <vector>

#include "archive/PostgresArchive.h"
#include "archive/PostgresParams.h"
#include "archive/PostgresResult.h"
#include "archive/RecordTimeRule.h"
#include "archive/SyncCursorSql.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

// A frame that lost receptions, with those it has left.
struct LeftFrame {
    // The frame's stored time, kNoArchiveTime where its row holds null.
    std::int64_t timeMs = kNoArchiveTime;
    // The frame's record number, -1 where it has none.
    std::int64_t record = -1;
    std::vector<ReceptionTime> receptions;
};

}  // namespace

// counts is zeroed at once and filled from `made` only after the transaction committed, so a
// failure or an unknown station reports nothing removed.
ArchiveResult PostgresArchive::Forget(const std::string& station, TimeRange range, ForgetCounts& counts) {
    counts = {};
    ForgetCounts made;
    bool known = true;
    const ArchiveResult result = GuardedBody([&] {
        Run("BEGIN");
        // Adds of other stations wait, as they wait for each other.
        Run("SELECT 1 FROM archive_state WHERE id = 1 FOR UPDATE");
        const PostgresResult found =
            Run("SELECT id FROM stations WHERE name = $1", PostgresParams().Text(StorableText(station)));
        // Only a single match counts as a known station; otherwise the transaction is rolled back,
        // which also frees the lock on the state row.
        known = found.Rows() == 1;
        if (known) ForgetReceptions(found.Int64(0, 0), range, made);
        Run(known ? "COMMIT" : "ROLLBACK");
    });
    if (!result.Ok()) return result;
    if (!known) {
        return ArchiveResult::Failed(ArchiveFault::UnknownStation,
                                     name_ + ": no reception of station " + station + "; nothing was changed");
    }
    counts = made;
    return {};
}

void PostgresArchive::ForgetReceptions(std::int64_t stationId, TimeRange range, ForgetCounts& counts) {
    // Read before the deletes so that a fall in the highest position can be detected afterwards.
    const std::int64_t highestBefore = Run(kHighestPositionSql).Int64(0, 0);
    // Receptions without a time go with the whole mission only.
    const PostgresResult removed = Run(
        "DELETE FROM receptions WHERE station = $1 AND (time_ms BETWEEN $2 AND $3 OR ($4 AND time_ms = $5))"
        " RETURNING frame",
        PostgresParams().Int64(stationId).Int64(range.fromMs).Int64(range.toMs).Bool(range.IsWhole()).Int64(kNoArchiveTime));
    counts.receptions = removed.Rows();
    std::set<std::int64_t> frameIds;
    // A set, so a frame that lost several receptions is handled once.
    for (int row = 0; row < removed.Rows(); ++row) frameIds.insert(removed.Int64(row, 0));
    if (frameIds.empty()) return;
    PostgresArray ids(pg_type::kInt8);
    for (const std::int64_t id : frameIds) ids.Add(id);
    // The LEFT JOIN keeps a frame with no reception left, as one row whose reception columns are
    // null.
    const PostgresResult rows = Run(
        "SELECT f.id, f.time_ms, f.record, r.time_ms, r.station, r.seq FROM frames f"
        " LEFT JOIN receptions r ON r.frame = f.id WHERE f.id = ANY($1)",
        PostgresParams().Array(ids));
    std::map<std::int64_t, LeftFrame> frames;
    for (int row = 0; row < rows.Rows(); ++row) {
        LeftFrame& frame = frames[rows.Int64(row, 0)];
        frame.timeMs = rows.IsNull(row, 1) ? kNoArchiveTime : rows.Int64(row, 1);
        frame.record = rows.IsNull(row, 2) ? -1 : rows.Int64(row, 2);
        if (!rows.IsNull(row, 3)) frame.receptions.push_back({rows.Int64(row, 3), rows.Int64(row, 4), rows.Int64(row, 5)});
    }
    PostgresArray gone(pg_type::kInt8), movedIds(pg_type::kInt8), movedTimes(pg_type::kInt8);
    std::map<std::int64_t, std::int64_t> timeByRecord;
    for (const auto& [id, frame] : frames) {
        const std::int64_t timeMs = frame.receptions.empty() ? kRemovedRecordTime : RecordTimeOf(frame.receptions);
        // A frame whose time stays the same needs no write, and neither does its record.
        if (timeMs == frame.timeMs) continue;
        // A frame with no receptions left is deleted and counted, together with its record where
        // it had one.
        if (frame.receptions.empty()) {
            gone.Add(id);
            ++counts.frames;
            counts.records += frame.record >= 0 ? 1 : 0;
        } else {
            movedIds.Add(id);
            movedTimes.Add(timeMs);
            counts.movedRecords += frame.record >= 0 ? 1 : 0;
        }
        // Either the new time or kRemovedRecordTime; SetRecordTimes writes it into the record's
        // block.
        if (frame.record >= 0) timeByRecord[frame.record] = timeMs;
    }
    if (gone.Size() > 0) Run("DELETE FROM frames WHERE id = ANY($1)", PostgresParams().Array(gone));
    if (movedIds.Size() > 0) {
        // nullif stores kNoArchiveTime as null, which is how the frames table holds no time;
        // unnest pairs the id and time arrays element by element.
        Run("UPDATE frames SET time_ms = nullif(u.time_ms, $3) FROM unnest($1, $2) AS u(id, time_ms)"
            " WHERE frames.id = u.id",
            PostgresParams().Array(movedIds).Array(movedTimes).Int64(kNoArchiveTime));
    }
    SetRecordTimes(timeByRecord);
    // Where the deletes lowered the highest position, the keeper row is dropped and written again
    // with the value from before.
    if (Run(kHighestPositionSql).Int64(0, 0) < highestBefore) {
        Run(kDropPositionKeeperSql);
        Run(kKeepPositionSql, PostgresParams().Int64(highestBefore).Int64(kNoArchiveTime));
    }
}

}  // namespace pelorin
