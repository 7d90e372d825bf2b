#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// The mission archive: every distinct frame once with all its receptions,
// and the decoded values of its telemetry frames laid out by channel in
// blocks of records (see CONTRIBUTING, "The mission archive"). One interface
// over an embedded SQLite file and a shared PostgreSQL server; the queries
// built on it are in ArchiveQueries. No call throws; each tells its failure.
class MissionArchive {
public:
    // A part of one block of a channel's values: the times and values of the
    // block's records that fall in the range asked for, in the block's order
    // (arrival); blocks come in any order, and a part holds a record at least.
    using ChannelChunk = std::function<void(std::span<const std::int64_t> timesMs, std::span<const double> values)>;
    // A reception of a record: the record's time, the station's name and
    // where the reception came from (a capture file's or export's name, a
    // link's address).
    using RecordStation = std::function<void(std::int64_t recordTimeMs, const std::string& station,
                                             ReceptionOrigin origin, const std::string& originName)>;
    // A frame of a time range with every reception; false stops the read.
    using RangeFrame = std::function<bool(const ArchiveFrame& frame)>;
    // A frame with all its receptions, for a sync; its number for the cursor.
    using SyncedFrame = std::function<void(const ArchiveFrame& frame)>;

    virtual ~MissionArchive() = default;

    // "SQLite archive /path" or "PostgreSQL archive pelorin on /run/x", never a password.
    virtual std::string Name() const = 0;

    // Adds the frames in one transaction: a frame already there (the same
    // bytes) gains the receptions it lacks, and its time and its record's are
    // decided again from all its receptions (RecordTimeOf). What it came to
    // is added to `counts`. On a failure nothing of the call is kept, nor
    // counted.
    virtual ArchiveResult Add(std::span<const ArchiveFrame> frames, AddCounts& counts) = 0;

    // Takes out the receptions of `station` whose time lies in `range` (the
    // whole mission: all of them, those without a time too), the frames and
    // records nobody else received, and decides the times of the frames left
    // again, in one transaction. A removed record keeps its number (the
    // records after it keep theirs) but is read, listed, charted and synced
    // no more. A station the archive does not know is refused as
    // UnknownStation and nothing changes. What it came to is set in `counts`.
    virtual ArchiveResult Forget(const std::string& station, TimeRange range, ForgetCounts& counts) = 0;

    // From now on a wait for another writer's lock, the one under way and
    // every later one, gives up at once: the call fails as locked. For one
    // that must end soon (a live pass at Ctrl+C); safe from any thread.
    virtual void StopWaiting() = 0;

    // The values of one channel (0-based) over the records whose time falls
    // in the range; records without a time are never in a range.
    virtual ArchiveResult ScanChannel(std::size_t channel, TimeRange range, const ChannelChunk& chunk) = 0;

    // The times of the records in the range, in blocks as ScanChannel; the
    // values are empty.
    virtual ArchiveResult ScanRecordTimes(TimeRange range, const ChannelChunk& chunk) = 0;

    // Every reception of a record in the range, in any order.
    virtual ArchiveResult ScanRecordStations(TimeRange range, const RecordStation& visit) = 0;

    // The records in the range in ascending time, then those without a time
    // where the range is the whole mission; `visit` returns false to stop.
    virtual ArchiveResult ReadRecords(TimeRange range, const std::function<bool(const ArchivedRecord&)>& visit) = 0;

    // The frames whose time (RecordTimeOf their receptions) falls in the range, in
    // ascending time (equal times in the order they were added), each with
    // every reception in ascending time; `decoded` tells a record, whose
    // values are not read (the bytes give them).
    virtual ArchiveResult ReadFrames(TimeRange range, const RangeFrame& visit) = 0;

    // The frames that gained receptions after `cursor` (a position in the
    // archive's own order of receptions), each with only those receptions,
    // at most `limit` receptions; `cursor` becomes the last one given.
    virtual ArchiveResult ReadFramesAfter(std::int64_t& cursor, std::size_t limit, const SyncedFrame& visit) = 0;

    // This archive's id, drawn at random when it was made (or when it was
    // brought up to version 2).
    virtual ArchiveResult ArchiveId(std::string& id) = 0;

    // The last position of the archive's own order of receptions (0: none).
    virtual ArchiveResult HighestPosition(std::int64_t& position) = 0;

    // Where a sync with `peer` got to (0 before the first). `remade`: no
    // cursor of the peer's archive id, but one under its name that belonged
    // to another archive id.
    virtual ArchiveResult SyncCursor(const SyncPeer& peer, std::int64_t& cursor, bool& remade) = 0;
    // Keeps the cursor of `peer`, in one transaction with dropping the
    // cursors of its name and direction that belonged to another archive id.
    virtual ArchiveResult SetSyncCursor(const SyncPeer& peer, std::int64_t cursor) = 0;
};

}  // namespace pelorin
