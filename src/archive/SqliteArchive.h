#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/MissionArchive.h"
#include "archive/RecordBlock.h"
#include "archive/RecordPlace.h"
#include "archive/RecordTimeRule.h"
#include "archive/SqliteStagedRecords.h"
#include "archive/SqliteStatement.h"
#include "capture/FrameHash.h"

struct sqlite3;

namespace pelorin {

// The archive in one SQLite file, in WAL mode: readers never wait for the
// writer, and a process killed mid-add leaves every committed add whole.
class SqliteArchive : public MissionArchive {
public:
    // Opens the archive at `path`. To write, it is made (and its folder)
    // where no file is there yet; to read, a missing one is told. A file that
    // is no archive, a damaged one or one of a newer version is refused and
    // left as it is, told before SQLite may recover it (see
    // LookAtArchiveFile); a read-only one, or one in a folder that cannot be
    // written, is opened for reading. Null with `result` telling why where it
    // cannot be used. An archive of an earlier version opened to write is
    // brought up to this one first, in one transaction, told to `notice`;
    // to read, it is read as it is.
    static std::unique_ptr<SqliteArchive> Open(const std::string& path, ArchiveResult& result,
                                               ArchiveUse use = ArchiveUse::Write, const ArchiveNotice& notice = {});
    ~SqliteArchive() override;

    std::string Name() const override { return "SQLite archive " + path_; }
    bool IsReadOnly() const { return readOnly_; }

    ArchiveResult Add(std::span<const ArchiveFrame> frames, AddCounts& counts) override;
    ArchiveResult Forget(const std::string& station, TimeRange range, ForgetCounts& counts) override;
    void StopWaiting() override { stopWaiting_ = true; }
    // From the next add on, frames are hashed with these keys instead of the
    // archive's own. For tests only: the own keys are drawn at random, so no
    // one can make frames that share a hash; fixed ones let a test add a pair
    // known to.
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
    class ReadSnapshot;
    struct KnownFrame {
        std::int64_t id = 0;
        bool found = false;
        std::int64_t probe = 0;
        std::int64_t timeMs = kNoArchiveTime;
        std::int64_t record = -1;
    };

    SqliteArchive(sqlite3* database, std::string path, bool readOnly);
    // SQLite's busy handler: waits for another writer's lock as a busy
    // timeout does, unless told to stop waiting.
    static int WaitForLock(void* archive, int waitedBefore);
    ArchiveResult IsEmpty(bool& empty);
    ArchiveResult BeginWriting();
    void ResetStatements();
    ArchiveResult SwitchToWal();
    ArchiveResult CreateTables();
    ArchiveResult CheckSchema();
    ArchiveResult ReadVersion(std::int64_t& version);
    // In SqliteArchivePeers.cpp: the migration, the id and the sync cursors.
    ArchiveResult Upgrade(const ArchiveNotice& notice);
    ArchiveResult NeedsUpgrade() const;
    ArchiveResult CheckDamage();
    ArchiveResult MarkEarlierArchive();
    ArchiveResult Damaged(const std::string& detail) const;
    ArchiveResult Prepare();
    ArchiveResult Failed(std::string_view doing) const;
    ArchiveResult Execute(std::string_view sql);

    ArchiveResult AddInTransaction(std::span<const ArchiveFrame> frames, AddCounts& counts);
    ArchiveResult LoadState();
    // Block `number` from its row, or from the staged records where it has
    // none (the last block, while it fills).
    ArchiveResult LoadBlock(std::int64_t number, bool withValues, RecordBlock& block);
    ArchiveResult LoadBlockRow(std::int64_t number, bool withValues, RecordBlock& block, bool& hasRow);
    ArchiveResult LoadStagedBlock(std::int64_t number, RecordBlock& block);
    // The staged records, whichever block they are of; none: an empty block.
    ArchiveResult LoadStagedTail(RecordBlock& block);
    ArchiveResult DropBlock(std::int64_t number);
    ArchiveResult SaveBlock(const RecordBlock& block, bool withValues);
    ArchiveResult FindFrame(std::int64_t hash, std::span<const std::uint8_t> bytes, KnownFrame& known);
    ArchiveResult AddFrame(const ArchiveFrame& frame, AddCounts& counts);
    ArchiveResult MoveRecordTime(const KnownFrame& known, std::int64_t timeMs);
    // The tail and the earlier blocks an add or a forget changed, written.
    ArchiveResult SaveChangedBlocks();
    // In SqliteArchiveRecordTime.cpp: a stored frame's time decided again
    // from its receptions, and written where it moved; `moved` tells.
    ArchiveResult RetimeFrame(const KnownFrame& known, bool* moved = nullptr);
    ArchiveResult ReceptionTimesOf(std::int64_t frameId, std::vector<ReceptionTime>& receptions);
    // In SqliteArchiveForget.cpp.
    ArchiveResult ForgetInTransaction(const std::string& station, TimeRange range, ForgetCounts& counts);
    ArchiveResult ForgetFrame(std::int64_t frameId, ForgetCounts& counts);
    ArchiveResult RemoveFrame(std::int64_t frameId);
    ArchiveResult KeepHighestPosition(std::int64_t highest);
    ArchiveResult AddReceptions(std::int64_t frameId, const ArchiveFrame& frame, AddCounts& counts);
    ArchiveResult StationId(const std::string& name, std::int64_t& id);
    ArchiveResult OriginId(ReceptionOrigin origin, const std::string& name, std::int64_t& id);
    ArchiveResult CollectRecordPlaces(TimeRange range, std::vector<RecordPlace>& places);
    ArchiveResult ScanBlocks(TimeRange range, std::size_t channel, const ChannelChunk& chunk);
    // Block `number` among `kept`, read and kept where it is not, the oldest
    // dropped beyond `most`: records of interleaved passes read each block
    // about once. Null, with the failure in `result`, where it cannot be read.
    const RecordBlock* KeptBlock(std::int64_t number, std::vector<RecordBlock>& kept, std::size_t most,
                                 ArchiveResult& result);
    // A record's values as stored, from its block (read into `kept`).
    ArchiveResult StoredValues(std::int64_t record, std::vector<RecordBlock>& kept,
                               std::array<double, kChannelCount>& values);

    sqlite3* database_;
    std::string path_;
    bool readOnly_;
    // The version of the archive's tables as this connection found or made them.
    std::int64_t version_ = 0;
    std::atomic<bool> stopWaiting_{false};
    // The header carries the archive's mark; the state the keys' checksum.
    bool marked_ = false;
    bool hasHashCheck_ = false;
    // MarkEarlierArchive's writes are in the add now running.
    bool pendingMark_ = false;
    // The tables were checked for damage before this connection's first add.
    bool checked_ = false;
    FrameHash hash_{0, 0};
    std::optional<FrameHash> fixedHash_;
    // The block records are appended to, while an add runs, and how many of
    // its records are in staged rows already.
    RecordBlock tail_;
    std::size_t stagedCount_ = 0;
    SqliteStagedRecords staged_;
    // Earlier blocks whose times an add made earlier, written at its end.
    std::unordered_map<std::int64_t, RecordBlock> touched_;
    std::unordered_map<std::string, std::int64_t> stationIds_;
    std::unordered_map<std::string, std::int64_t> originIds_;

    SqliteStatement findFrame_, insertFrame_, updateFrameTime_, insertReception_;
    SqliteStatement findStation_, insertStation_, findOrigin_, insertOrigin_;
    SqliteStatement loadBlockTimes_, loadBlockValues_, saveBlockTimes_, saveBlockValues_;
    SqliteStatement dropBlockTimes_, dropBlockValues_;
    // A stored frame's receptions, each time an add gives it new ones.
    SqliteStatement receptionTimes_;
};

}  // namespace pelorin
