#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "archive/MissionArchive.h"
#include "archive/RecordBlock.h"
#include "capture/FrameHash.h"

struct pg_conn;
struct pg_cancel;

namespace pelorin {

class PostgresCopyRows;
class PostgresArray;
class PostgresParams;
class PostgresResult;

// The mission archive on a PostgreSQL server, shared by several stations:
// an add holds the archive's state row locked, so concurrent writers take
// turns and a frame is never stored twice. Values are only ever bound,
// whole batches as arrays, never written into the SQL.
class PostgresArchive : public MissionArchive {
public:
    // Connects with a libpq connection string or URI
    // ("postgresql://user@host/pelorin", "host=/run/postgresql dbname=pelorin")
    // and, to write, makes the tables in an empty database (to read, one
    // without them is told). Null and the reason, never with the password,
    // where it cannot. A `password` given apart from the address is used
    // over one in it (and over ~/.pgpass).
    static std::unique_ptr<PostgresArchive> Open(const std::string& uri, ArchiveResult& result,
                                                 const std::string& password = {},
                                                 ArchiveUse use = ArchiveUse::Write,
                                                 const ArchiveNotice& notice = {});
    ~PostgresArchive() override;
    PostgresArchive(const PostgresArchive&) = delete;
    PostgresArchive& operator=(const PostgresArchive&) = delete;

    std::string Name() const override { return name_; }
    ArchiveResult Add(std::span<const ArchiveFrame> frames, AddCounts& counts) override;
    ArchiveResult Forget(const std::string& station, TimeRange range, ForgetCounts& counts) override;
    void StopWaiting() override;
    // From the next add on, frames are hashed with these keys instead of the
    // archive's own: for tests only (see SqliteArchive::UseFixedFrameKeys).
    void UseFixedFrameKeys(std::uint64_t key0, std::uint64_t key1) { fixedHash_ = FrameHash(key0, key1); }
    ArchiveResult ScanChannel(std::size_t channel, TimeRange range, const ChannelChunk& chunk) override;
    ArchiveResult ScanRecordTimes(TimeRange range, const ChannelChunk& chunk) override;
    ArchiveResult ScanRecordStations(TimeRange range, const RecordStation& visit) override;
    ArchiveResult ReadRecords(TimeRange range, const std::function<bool(const ArchivedRecord&)>& visit) override;
    ArchiveResult ReadFrames(TimeRange range, const RangeFrame& visit) override;
    ArchiveResult ReadFramesAfter(std::int64_t& cursor, std::size_t limit, const SyncedFrame& visit) override;
    ArchiveResult ArchiveId(std::string& id) override;
    ArchiveResult HighestPosition(std::int64_t& position) override;
    ArchiveResult SyncCursor(const SyncPeer& peer, std::int64_t& cursor, bool& remade) override;
    ArchiveResult SetSyncCursor(const SyncPeer& peer, std::int64_t cursor) override;

private:
    class AddPass;
    // Blocks read for one call, a few at a time.
    using BlockCache = std::map<std::int64_t, RecordBlock>;

    PostgresArchive(pg_conn* connection, std::string password);

    std::string ConnectError() const;
    // Looks at the tables, makes them, or brings them up to this version
    // (in PostgresArchivePeers.cpp, with the id and the sync cursors).
    ArchiveResult PrepareTables(ArchiveUse use, const ArchiveNotice& notice);
    void CreateTables();
    void Migrate(std::int64_t fromVersion, const ArchiveNotice& notice = {});
    ArchiveResult NeedsUpgrade() const;

    // Runs one statement with binary parameters and results; throws the
    // server's words, caught by Guarded.
    PostgresResult Run(const std::string& sql);
    PostgresResult Run(const std::string& sql, const PostgresParams& params);
    // Runs `body`, which runs statements; on a failure rolls back an open
    // transaction and tells it with the archive's name.
    template <typename Body>
    ArchiveResult Guarded(Body&& body);
    // The same for the archive's other files.
    ArchiveResult GuardedBody(const std::function<void()>& body);
    std::string Clean(const std::string& words) const;

    // Copies the rows in with `sql` (a COPY FROM STDIN); the number stored.
    std::int64_t Copy(const std::string& sql, const PostgresCopyRows& rows);
    // The first of `count` numbers of an identity column, taken at once.
    std::int64_t ReserveNumbers(const std::string& table, const std::string& column, std::int64_t count);
    // Block `number` from its row, or from the staged records where it has
    // none (the last block, while it fills).
    RecordBlock LoadBlock(std::int64_t number, bool withValues);
    // In PostgresStagedRecords.cpp: the records of the last block, a row
    // each. LoadStagedRecords gives those numbered first to end as block
    // `number` (a negative one: the block of the first).
    RecordBlock LoadStagedRecords(std::int64_t first, std::int64_t end, std::int64_t number);
    // Every staged record (an empty block where there are none).
    RecordBlock LoadStagedTail();
    void StageRecords(const RecordBlock& block, std::size_t fromSlot);
    void SetStagedTimes(const PostgresArray& records, const PostgresArray& times);
    void ClearStaged(std::int64_t number);
    void DropBlock(std::int64_t number);
    // False for the last block while it fills: its records are staged rows.
    bool HasBlockRow(std::int64_t number);
    [[noreturn]] static void ThrowDamaged(const std::string& words);
    const RecordBlock& CachedBlock(BlockCache& cache, std::int64_t number);
    void WriteBlockTimes(const RecordBlock& block);
    void WriteBlock(const RecordBlock& block);
    // In PostgresArchiveForget.cpp: takes the receptions out, then the
    // frames left without any, and times the others again.
    void ForgetReceptions(std::int64_t stationId, TimeRange range, ForgetCounts& counts);
    // Each record's new time (kRemovedRecordTime: removed) into its block.
    void SetRecordTimes(const std::map<std::int64_t, std::int64_t>& timeByRecord);
    // The blocks the query gives, then the staged records, for `channel`'s
    // values, or only their times where it is kChannelCount.
    ArchiveResult ScanBlocks(TimeRange range, const std::string& sql, const PostgresParams& params,
                             const ChannelChunk& chunk, std::size_t channel);

    pg_conn* connection_;
    // Cancels the statement under way from another thread (StopWaiting).
    pg_cancel* cancel_ = nullptr;
    std::atomic<bool> stopWaiting_{false};
    std::string password_;
    std::optional<FrameHash> fixedHash_;
    std::string name_;
    // The version of the tables as this connection found or made them.
    std::int64_t version_ = 0;
};

}  // namespace pelorin
