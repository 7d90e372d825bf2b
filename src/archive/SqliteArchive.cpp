#include "archive/SqliteArchive.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <thread>

#include "archive/ArchiveFileKind.h"
#include "archive/ArchiveMigration.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveTables.h"
#include "archive/RecordTimeRule.h"
#include "archive/SqliteFileAccess.h"
#include "archive/SqliteMigrationTarget.h"
#include "telemetry/SystemError.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

// The tables of version 1 as one script.
std::string CreateTablesScript() {
    std::string script;
    for (const std::string& statement : SqliteCreateStatements()) script += statement + ";\n";
    return script;
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::string OriginKey(ReceptionOrigin origin, const std::string& name) {
    return std::to_string(static_cast<std::int32_t>(origin)) + '\n' + name;
}

}  // namespace

std::unique_ptr<SqliteArchive> SqliteArchive::Open(const std::string& path, ArchiveResult& result, ArchiveUse use,
                                                   const ArchiveNotice& notice) {
    const ArchiveFileKind kind = LookAtArchiveFile(path, result);
    if (kind == ArchiveFileKind::Refused) return nullptr;
    if (use == ArchiveUse::Read && kind == ArchiveFileKind::Missing) {
        result = ArchiveResult::Failed(ArchiveFault::Missing, "no archive at " + path);
        return nullptr;
    }
    if (use == ArchiveUse::Read && kind == ArchiveFileKind::Empty) {
        result = ArchiveResult::Failed(ArchiveFault::NotAnArchive, path + ": not an archive (an empty file); it is left as it is");
        return nullptr;
    }
    if (kind == ArchiveFileKind::Missing) {
        std::error_code error;
        const auto folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
        if (error) {
            result = ArchiveResult::Failed(folder.string() + ": " + SystemErrorText(error.value()));
            return nullptr;
        }
    }
    const bool exists = kind != ArchiveFileKind::Missing;
    const bool readOnly = use == ArchiveUse::Read || (exists && !MayWriteArchive(path));
    sqlite3* database = nullptr;
    const int code = readOnly ? OpenArchiveForReading(path, &database)
                              : sqlite3_open_v2(path.c_str(), &database,
                                                SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX,
                                                nullptr);
    std::unique_ptr<SqliteArchive> archive(new SqliteArchive(database, path, readOnly));
    archive->marked_ = kind == ArchiveFileKind::Marked;
    if (code != SQLITE_OK) {
        result = (code & 0xff) == SQLITE_CANTOPEN && readOnly
                     ? ArchiveResult::Failed(ArchiveFault::ReadOnly,
                                             path + ": cannot read the archive's write-ahead log (" + path +
                                                 "-wal) without writing beside it; a writing command, or a user who "
                                                 "may write the folder, brings it into the archive")
                     : archive->Failed("cannot open");
        return nullptr;
    }
    sqlite3_busy_handler(database, &SqliteArchive::WaitForLock, archive.get());
    // An empty file (one this call made, or another process is making) becomes
    // an archive; a file with anything in it must be one already, and is
    // never changed into one.
    bool empty = false;
    result = archive->IsEmpty(empty);
    if (result.Ok()) result = empty && !readOnly ? archive->CreateTables() : archive->CheckSchema();
    // A read checks the archive's most needed tables at once; an add does
    // before it writes (see Add), so that a window that only reads pays nothing.
    if (result.Ok() && readOnly) result = archive->CheckDamage();
    if (result.Ok() && !readOnly && archive->version_ < kArchiveSchemaVersion) result = archive->Upgrade(notice);
    if (result.Ok() && !readOnly) result = archive->Execute("PRAGMA synchronous = NORMAL");
    // The frames' hash index is written at random places: with the default
    // 2 MiB cache a million frames read and write its pages again and again.
    // A channel's blocks are read from the file's own pages where it can be
    // mapped. Checkpoints are fewer with a longer log.
    if (result.Ok()) {
        result = archive->Execute("PRAGMA cache_size = -65536; PRAGMA mmap_size = 1073741824; "
                                  "PRAGMA wal_autocheckpoint = 16384");
    }
    if (result.Ok()) result = archive->Prepare();
    if (!result.Ok()) return nullptr;
    return archive;
}

SqliteArchive::SqliteArchive(sqlite3* database, std::string path, bool readOnly)
    : database_(database), path_(std::move(path)), readOnly_(readOnly) {}

int SqliteArchive::WaitForLock(void* archive, int waitedBefore) {
    // Up to 30 s in steps short enough that StopWaiting ends a wait at once.
    constexpr std::chrono::milliseconds kStep{10};
    constexpr int kSteps = 3000;
    if (static_cast<SqliteArchive*>(archive)->stopWaiting_ || waitedBefore >= kSteps) return 0;
    std::this_thread::sleep_for(kStep);
    return 1;
}

SqliteArchive::~SqliteArchive() {
    // Statements first: a connection with statements left does not close.
    findFrame_ = {}, insertFrame_ = {}, updateFrameTime_ = {}, insertReception_ = {};
    findStation_ = {}, insertStation_ = {}, findOrigin_ = {}, insertOrigin_ = {};
    loadBlockTimes_ = {}, loadBlockValues_ = {}, saveBlockTimes_ = {}, saveBlockValues_ = {}, receptionTimes_ = {};
    dropBlockTimes_ = {}, dropBlockValues_ = {};
    staged_ = {};
    sqlite3_close_v2(database_);
}

ArchiveResult SqliteArchive::Failed(std::string_view doing) const {
    const int code = sqlite3_extended_errcode(database_);
    if (SqliteFault(code) == ArchiveFault::Damaged) {
        return ArchiveResult::Failed(ArchiveFault::Damaged,
                                     DamagedArchiveWords(path_, std::string(doing) + ": " + sqlite3_errmsg(database_)));
    }
    return ArchiveResult::Failed(SqliteFault(code),
                                 path_ + ": " + std::string(doing) + ": " + SqliteErrorWords(database_, code));
}

ArchiveResult SqliteArchive::Damaged(const std::string& detail) const {
    return ArchiveResult::Failed(ArchiveFault::Damaged, DamagedArchiveWords(path_, detail));
}

ArchiveResult SqliteArchive::Execute(std::string_view sql) {
    const std::string text(sql);
    if (sqlite3_exec(database_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return Failed("cannot run " + text.substr(0, text.find(' ')));
    return {};
}

ArchiveResult SqliteArchive::IsEmpty(bool& empty) {
    SqliteStatement tables(database_, "SELECT count(*) FROM sqlite_schema");
    if (tables.PrepareResult() != SQLITE_OK || tables.Step() != SQLITE_ROW) return Failed("cannot read");
    empty = tables.Int64(0) == 0;
    return {};
}

ArchiveResult SqliteArchive::BeginWriting() {
    // Another station's add holds the archive for a transaction at a time,
    // which on a slow machine may take a while: waited for up to five
    // minutes. The busy timeout covers most waits, but not all (a writer
    // that is starting the log afresh answers busy at once).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
        const int code = sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) return {};
        const bool busy = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
        if (!busy || stopWaiting_ || std::chrono::steady_clock::now() > giveUp) return Failed("cannot begin to write");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ArchiveResult SqliteArchive::SwitchToWal() {
    // The switch needs the file to itself and, unlike a transaction, does
    // not wait for another process that is opening it too: tried again.
    constexpr int kTries = 3000;
    for (int attempt = 0;; ++attempt) {
        SqliteStatement wal(database_, "PRAGMA journal_mode = WAL");
        const int step = wal.Step();
        if (step == SQLITE_ROW && wal.Text(0) == "wal") return {};
        const bool busy = step == SQLITE_BUSY || step == SQLITE_LOCKED || step == SQLITE_ROW;
        if (!busy || attempt == kTries) return Failed("cannot write ahead");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ArchiveResult SqliteArchive::CreateTables() {
    // 8 KiB pages hold a channel's block each (see RecordBlock); set before
    // anything is written, as WAL is. WAL: readers go on while a station
    // adds, and a kill keeps every commit. Set by whichever process makes
    // the tables first.
    // The mark first, while the file is still in rollback mode: it is then
    // in the file's first page at once, not only in the log.
    if (auto result = Execute("PRAGMA page_size = 8192; PRAGMA application_id = " +
                              std::to_string(kArchiveApplicationId));
        !result.Ok()) {
        return result;
    }
    if (auto result = SwitchToWal(); !result.Ok()) return result;
    std::random_device random;
    const auto key0 = static_cast<std::int64_t>(static_cast<std::uint64_t>(random()) << 32 | random());
    const auto key1 = static_cast<std::int64_t>(static_cast<std::uint64_t>(random()) << 32 | random());
    if (auto result = BeginWriting(); !result.Ok()) return result;
    // Another process may have made it while this one waited for the lock.
    bool empty = false;
    if (auto result = IsEmpty(empty); !result.Ok() || !empty) {
        Execute("ROLLBACK");
        return result.Ok() ? CheckSchema() : result;
    }
    // The tables of version 1, then every step: a new archive is the same as
    // one brought up to date.
    ArchiveResult result = Execute(CreateTablesScript());
    if (result.Ok()) {
        SqliteStatement version(database_, "INSERT INTO archive_schema (version) VALUES (1)");
        SqliteStatement state(database_, "INSERT INTO archive_state (id, next_record, hash_key0, hash_key1, hash_check) "
                                         "VALUES (1, 0, $1, $2, $3)");
        SqliteMigrationTarget target(database_);
        if (version.Step() != SQLITE_DONE ||
            state.Bind(1, key0).Bind(2, key1).Bind(3, HashKeyCheck(key0, key1)).Step() != SQLITE_DONE ||
            !MigrateArchive(target, 1).Ok()) {
            result = Failed("cannot make the archive");
        }
    }
    if (result.Ok()) result = Execute("COMMIT");
    if (!result.Ok()) Execute("ROLLBACK");
    if (result.Ok()) marked_ = hasHashCheck_ = true;
    if (result.Ok()) version_ = kArchiveSchemaVersion;
    return result;
}

ArchiveResult SqliteArchive::CheckSchema() {
    SqliteStatement tables(database_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'archive_schema'");
    if (tables.PrepareResult() != SQLITE_OK || tables.Step() != SQLITE_ROW) return Failed("cannot read");
    if (tables.Int64(0) == 0) {
        return ArchiveResult::Failed(ArchiveFault::NotAnArchive, path_ + ": not a Pelorin archive; it is left as it is");
    }
    std::int64_t found = 0;
    if (auto result = ReadVersion(found); !result.Ok()) return result;
    if (found > kArchiveSchemaVersion) {
        return ArchiveResult::Failed(ArchiveFault::NewerVersion, path_ + ": written by a newer version of this program (archive version " +
                                     std::to_string(found) + "; this one knows up to " +
                                     std::to_string(kArchiveSchemaVersion) + ")");
    }
    if (found < 1) {
        return ArchiveResult::Failed(ArchiveFault::NotAnArchive,
                                     path_ + ": not a Pelorin archive (no version); it is left as it is");
    }
    // An earlier version is brought up to date when opened to write (see
    // Upgrade). An archive of an earlier release of version 1 lacks the
    // keys' checksum, added at its first add.
    version_ = found;
    hasHashCheck_ = SqliteStatement(database_, "SELECT hash_check FROM archive_state").PrepareResult() == SQLITE_OK;
    return {};
}

ArchiveResult SqliteArchive::ReadVersion(std::int64_t& version) {
    SqliteStatement read(database_, "SELECT max(version) FROM archive_schema");
    if (read.PrepareResult() != SQLITE_OK || read.Step() != SQLITE_ROW) return Failed("cannot read");
    version = read.Int64(0);
    return {};
}

ArchiveResult SqliteArchive::CheckDamage() {
    // The tables an add relies on most, whole, and cheaply: the frames are
    // how an add knows what it has, the state where it goes on. (A full
    // integrity check reads every index entry against its row.)
    for (const char* table : {"archive_state", "frames"}) {
        SqliteStatement check(database_, std::string("PRAGMA quick_check(") + table + ")");
        const int step = check.Step();
        if (step != SQLITE_ROW) return Failed("cannot check the archive");
        if (check.Text(0) != "ok") {
            return Damaged(std::string("table ") + table + ": " + FirstQuickCheckFinding(check.Text(0)));
        }
    }
    return {};
}

ArchiveResult SqliteArchive::Prepare() {
    const auto prepare = [this](SqliteStatement& statement, std::string_view sql) {
        statement = SqliteStatement(database_, sql);
        return statement.PrepareResult() == SQLITE_OK;
    };
    const bool ok =
        prepare(findFrame_, "SELECT id, bytes, time_ms, record FROM frames WHERE hash = $1 AND probe = $2") &&
        prepare(insertFrame_,
                "INSERT INTO frames (hash, probe, bytes, telemetry, time_ms, record) VALUES ($1, $2, $3, $4, $5, $6)") &&
        prepare(updateFrameTime_, "UPDATE frames SET time_ms = $1 WHERE id = $2") &&
        prepare(insertReception_,
                "INSERT INTO receptions (frame, station, time_ms, origin) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING") &&
        prepare(findStation_, "SELECT id FROM stations WHERE name = $1") &&
        prepare(insertStation_, "INSERT INTO stations (name) VALUES ($1)") &&
        prepare(findOrigin_, "SELECT id FROM origins WHERE kind = $1 AND name = $2") &&
        prepare(insertOrigin_, "INSERT INTO origins (kind, name) VALUES ($1, $2)") &&
        prepare(loadBlockTimes_, "SELECT times, frames FROM record_blocks WHERE block = $1") &&
        prepare(loadBlockValues_, "SELECT vals FROM channel_blocks WHERE key = $1") &&
        prepare(saveBlockTimes_,
                "INSERT OR REPLACE INTO record_blocks (block, count, min_time, max_time, times, frames) "
                "VALUES ($1, $2, $3, $4, $5, $6)") &&
        prepare(saveBlockValues_, "INSERT OR REPLACE INTO channel_blocks (key, vals) VALUES ($1, $2)") &&
        prepare(receptionTimes_, "SELECT time_ms, station, seq FROM receptions WHERE frame = $1") &&
        prepare(dropBlockTimes_, "DELETE FROM record_blocks WHERE block = $1") &&
        prepare(dropBlockValues_, "DELETE FROM channel_blocks WHERE key = $1") &&
        // An archive before version 3, read as it is, has no staged records.
        (version_ < 3 || staged_.Prepare(database_) == SQLITE_OK);
    return ok ? ArchiveResult{} : Failed("cannot read the archive's tables");
}

ArchiveResult SqliteArchive::Add(std::span<const ArchiveFrame> frames, AddCounts& counts) {
    if (readOnly_) {
        return ArchiveResult::Failed(ArchiveFault::ReadOnly, path_ + ": the archive is read-only; nothing was added");
    }
    if (auto result = BeginWriting(); !result.Ok()) return result;
    if (!checked_) {
        if (auto result = CheckDamage(); !result.Ok()) {
            Execute("ROLLBACK");
            return result;
        }
        checked_ = true;
    }
    AddCounts added;
    added.newFrameFlags = counts.newFrameFlags;
    ArchiveResult result = AddInTransaction(frames, added);
    // A statement left on a row would keep reading this snapshot after the
    // commit, and the next add could never write: another station's commit
    // in between makes it stale for good.
    ResetStatements();
    if (result.Ok()) result = Execute("COMMIT");
    if (!result.Ok()) {
        sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Ids made in the transaction are gone with it.
        stationIds_.clear();
        originIds_.clear();
        pendingMark_ = false;
        return result;
    }
    if (pendingMark_) marked_ = hasHashCheck_ = true;
    pendingMark_ = false;
    counts += added;
    return {};
}

void SqliteArchive::ResetStatements() {
    for (SqliteStatement* statement :
         {&findFrame_, &insertFrame_, &updateFrameTime_, &insertReception_, &findStation_, &insertStation_,
          &findOrigin_, &insertOrigin_, &loadBlockTimes_, &loadBlockValues_, &saveBlockTimes_, &saveBlockValues_,
          &receptionTimes_, &dropBlockTimes_, &dropBlockValues_}) {
        statement->Reset();
    }
    staged_.Reset();
}

ArchiveResult SqliteArchive::AddInTransaction(std::span<const ArchiveFrame> frames, AddCounts& counts) {
    if (auto result = LoadState(); !result.Ok()) return result;
    touched_.clear();
    for (const ArchiveFrame& frame : frames) {
        if (auto result = AddFrame(frame, counts); !result.Ok()) return result;
    }
    if (auto result = SaveChangedBlocks(); !result.Ok()) return result;
    SqliteStatement state(database_, "UPDATE archive_state SET next_record = $1 WHERE id = 1");
    if (state.Bind(1, tail_.NextRecord()).Step() != SQLITE_DONE) return Failed("cannot add");
    return {};
}

ArchiveResult SqliteArchive::SaveChangedBlocks() {
    // The last block's new records as rows; earlier blocks whose times moved whole.
    if (staged_.Append(tail_, stagedCount_) != SQLITE_OK) return Failed("cannot add");
    stagedCount_ = tail_.Count();
    for (const auto& [number, block] : touched_) {
        if (auto result = SaveBlock(block, false); !result.Ok()) return result;
    }
    touched_.clear();
    return {};
}

ArchiveResult SqliteArchive::LoadState() {
    if (!hasHashCheck_ || !marked_) {
        if (auto result = MarkEarlierArchive(); !result.Ok()) return result;
    }
    SqliteStatement state(database_,
                          "SELECT next_record, hash_key0, hash_key1, hash_check FROM archive_state WHERE id = 1");
    if (state.Step() != SQLITE_ROW) return Failed("cannot read the archive's state");
    if (state.IsNull(3) || state.Int64(3) != HashKeyCheck(state.Int64(1), state.Int64(2))) {
        return Damaged("the frame hash's key does not match its checksum");
    }
    const std::int64_t nextRecord = state.Int64(0);
    hash_ = fixedHash_.value_or(
        FrameHash(static_cast<std::uint64_t>(state.Int64(1)), static_cast<std::uint64_t>(state.Int64(2))));
    tail_ = RecordBlock(nextRecord / RecordBlock::kCapacity);
    stagedCount_ = 0;
    if (nextRecord % RecordBlock::kCapacity == 0) return {};
    bool hasRow = false;
    if (auto result = LoadBlockRow(tail_.Number(), true, tail_, hasRow); !result.Ok()) return result;
    if (!hasRow) {
        if (auto result = LoadStagedBlock(tail_.Number(), tail_); !result.Ok()) return result;
    }
    if (tail_.NextRecord() != nextRecord) return Damaged("its last block");
    // An archive upgraded from version 2 kept its last block whole: its
    // records become rows, as those of a block filling now are.
    if (hasRow) {
        if (auto result = DropBlock(tail_.Number()); !result.Ok()) return result;
        if (staged_.Append(tail_, 0) != SQLITE_OK) return Failed("cannot add");
    }
    stagedCount_ = tail_.Count();
    return {};
}

ArchiveResult SqliteArchive::MarkEarlierArchive() {
    // An archive of an earlier release: its keys are taken as they are (they
    // had no checksum to check them by), and the mark goes into its header.
    // In the add's transaction, so both are there or neither.
    if (!hasHashCheck_) {
        if (auto result = Execute("ALTER TABLE archive_state ADD COLUMN hash_check INTEGER"); !result.Ok()) return result;
        SqliteStatement keys(database_, "SELECT hash_key0, hash_key1 FROM archive_state WHERE id = 1");
        if (keys.Step() != SQLITE_ROW) return Failed("cannot read the archive's state");
        SqliteStatement check(database_, "UPDATE archive_state SET hash_check = $1 WHERE id = 1");
        if (check.Bind(1, HashKeyCheck(keys.Int64(0), keys.Int64(1))).Step() != SQLITE_DONE) return Failed("cannot add");
    }
    if (!marked_) {
        if (auto result = Execute("PRAGMA application_id = " + std::to_string(kArchiveApplicationId)); !result.Ok()) {
            return result;
        }
    }
    // Set once the add commits; a rollback leaves both to do again.
    pendingMark_ = true;
    return {};
}

ArchiveResult SqliteArchive::LoadBlock(std::int64_t number, bool withValues, RecordBlock& block) {
    bool hasRow = false;
    if (auto result = LoadBlockRow(number, withValues, block, hasRow); !result.Ok() || hasRow) return result;
    return LoadStagedBlock(number, block);
}

ArchiveResult SqliteArchive::LoadStagedBlock(std::int64_t number, RecordBlock& block) {
    block = RecordBlock(number);
    bool damaged = false;
    if (staged_.Load(number, block, damaged) != SQLITE_OK) return Failed("cannot read");
    if (damaged || block.Count() == 0) return Damaged("block " + std::to_string(number));
    return {};
}

ArchiveResult SqliteArchive::LoadStagedTail(RecordBlock& block) {
    bool damaged = false;
    if (staged_.LoadLast(block, damaged) != SQLITE_OK) return Failed("cannot read");
    if (damaged) return Damaged("the records of the last block");
    return {};
}

ArchiveResult SqliteArchive::DropBlock(std::int64_t number) {
    dropBlockTimes_.Reset();
    if (dropBlockTimes_.Bind(1, number).Step() != SQLITE_DONE) return Failed("cannot add");
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        dropBlockValues_.Reset();
        if (dropBlockValues_.Bind(1, ChannelBlockKey(channel, number)).Step() != SQLITE_DONE) return Failed("cannot add");
    }
    return {};
}

ArchiveResult SqliteArchive::LoadBlockRow(std::int64_t number, bool withValues, RecordBlock& block, bool& hasRow) {
    block = RecordBlock(number);
    loadBlockTimes_.Reset();
    const int step = loadBlockTimes_.Bind(1, number).Step();
    hasRow = step == SQLITE_ROW;
    if (step == SQLITE_DONE) {
        loadBlockTimes_.Reset();
        return {};
    }
    if (!hasRow || !block.LoadTimes(loadBlockTimes_.Blob(0), loadBlockTimes_.Blob(1))) {
        loadBlockTimes_.Reset();
        return step == SQLITE_ROW ? Damaged("block " + std::to_string(number)) : Failed("cannot read");
    }
    loadBlockTimes_.Reset();
    for (std::size_t channel = 0; withValues && channel < kChannelCount; ++channel) {
        loadBlockValues_.Reset();
        const bool loaded = loadBlockValues_.Bind(1, ChannelBlockKey(channel, number)).Step() == SQLITE_ROW &&
                            block.LoadValues(channel, loadBlockValues_.Blob(0), RecordBlock::ValuesFormOf(version_));
        loadBlockValues_.Reset();
        if (!loaded) return Damaged("block " + std::to_string(number));
    }
    return {};
}

ArchiveResult SqliteArchive::SaveBlock(const RecordBlock& block, bool withValues) {
    saveBlockTimes_.Reset();
    saveBlockTimes_.Bind(1, block.Number())
        .Bind(2, static_cast<std::int64_t>(block.Count()))
        .Bind(3, block.MinTime())
        .Bind(4, block.MaxTime())
        .Bind(5, block.TimesBlob())
        .Bind(6, block.FrameIdsBlob());
    if (saveBlockTimes_.Step() != SQLITE_DONE) return Failed("cannot add");
    for (std::size_t channel = 0; withValues && channel < kChannelCount; ++channel) {
        saveBlockValues_.Reset();
        saveBlockValues_.Bind(1, ChannelBlockKey(channel, block.Number())).Bind(2, block.ValuesBlob(channel));
        if (saveBlockValues_.Step() != SQLITE_DONE) return Failed("cannot add");
    }
    return {};
}

ArchiveResult SqliteArchive::FindFrame(std::int64_t hash, std::span<const std::uint8_t> bytes, KnownFrame& known) {
    for (std::int64_t probe = 0;; ++probe) {
        findFrame_.Reset();
        const int step = findFrame_.Bind(1, hash).Bind(2, probe).Step();
        if (step == SQLITE_DONE) {
            known = {};
            known.probe = probe;
            return {};
        }
        if (step != SQLITE_ROW) return Failed("cannot add");
        if (SameBytes(findFrame_.Blob(1), bytes)) {
            known.found = true;
            known.id = findFrame_.Int64(0);
            known.timeMs = findFrame_.IsNull(2) ? kNoArchiveTime : findFrame_.Int64(2);
            known.record = findFrame_.IsNull(3) ? -1 : findFrame_.Int64(3);
            return {};
        }
    }
}

ArchiveResult SqliteArchive::AddFrame(const ArchiveFrame& frame, AddCounts& counts) {
    const std::int64_t hash = ArchiveFrameKey(hash_(frame.bytes));
    KnownFrame known;
    if (auto result = FindFrame(hash, frame.bytes, known); !result.Ok()) return result;
    const std::int64_t recordTime = RecordTimeOf(frame);
    std::int64_t frameId = known.id;
    if (counts.newFrameFlags != nullptr) counts.newFrameFlags->push_back(!known.found);
    if (known.found) {
        ++counts.knownFrames;
        const std::int64_t receptionsBefore = counts.newReceptions;
        if (auto result = AddReceptions(frameId, frame, counts); !result.Ok()) return result;
        return counts.newReceptions == receptionsBefore ? ArchiveResult{} : RetimeFrame(known);
    } else {
        insertFrame_.Reset();
        insertFrame_.Bind(1, hash).Bind(2, known.probe).Bind(3, frame.bytes).Bind(4, std::int64_t{frame.telemetry});
        if (recordTime == kNoArchiveTime) insertFrame_.BindNull(5); else insertFrame_.Bind(5, recordTime);
        if (frame.decoded) insertFrame_.Bind(6, tail_.NextRecord()); else insertFrame_.BindNull(6);
        if (insertFrame_.Step() != SQLITE_DONE) return Failed("cannot add");
        frameId = sqlite3_last_insert_rowid(database_);
        ++counts.newFrames;
        if (frame.decoded) {
            tail_.Append(recordTime, frameId, frame.values);
            ++counts.newRecords;
            if (tail_.IsFull()) {
                if (auto result = SaveBlock(tail_, true); !result.Ok()) return result;
                if (stagedCount_ > 0 && staged_.Clear(tail_.Number()) != SQLITE_OK) return Failed("cannot add");
                tail_ = RecordBlock(tail_.Number() + 1);
                stagedCount_ = 0;
            }
        }
    }
    return AddReceptions(frameId, frame, counts);
}

ArchiveResult SqliteArchive::MakeEarlier(const KnownFrame& known, std::int64_t timeMs) {
    updateFrameTime_.Reset();
    if (timeMs == kNoArchiveTime) updateFrameTime_.BindNull(1); else updateFrameTime_.Bind(1, timeMs);
    if (updateFrameTime_.Bind(2, known.id).Step() != SQLITE_DONE) return Failed("cannot add");
    if (known.record < 0) return {};
    const std::int64_t number = known.record / RecordBlock::kCapacity;
    const auto slot = static_cast<std::size_t>(known.record % RecordBlock::kCapacity);
    if (number == tail_.Number()) {
        tail_.SetTime(slot, timeMs);
        if (slot < stagedCount_ && staged_.SetTime(known.record, timeMs) != SQLITE_OK) return Failed("cannot add");
        return {};
    }
    auto found = touched_.find(number);
    if (found == touched_.end()) {
        RecordBlock block;
        if (auto result = LoadBlock(number, false, block); !result.Ok()) return result;
        found = touched_.emplace(number, std::move(block)).first;
    }
    found->second.SetTime(slot, timeMs);
    return {};
}

ArchiveResult SqliteArchive::AddReceptions(std::int64_t frameId, const ArchiveFrame& frame, AddCounts& counts) {
    for (const ArchiveReception& reception : frame.receptions) {
        std::int64_t station = 0;
        std::int64_t origin = 0;
        if (auto result = StationId(reception.station, station); !result.Ok()) return result;
        if (auto result = OriginId(reception.origin, reception.originName, origin); !result.Ok()) return result;
        insertReception_.Reset();
        insertReception_.Bind(1, frameId).Bind(2, station).Bind(3, reception.timeMs).Bind(4, origin);
        if (insertReception_.Step() != SQLITE_DONE) return Failed("cannot add");
        counts.newReceptions += sqlite3_changes(database_);
    }
    return {};
}

ArchiveResult SqliteArchive::StationId(const std::string& name, std::int64_t& id) {
    if (const auto found = stationIds_.find(name); found != stationIds_.end()) {
        id = found->second;
        return {};
    }
    // Stored as the server stores it, so that both hold the same text.
    const std::string stored = StorableText(name);
    findStation_.Reset();
    const int step = findStation_.Bind(1, stored).Step();
    if (step == SQLITE_ROW) {
        id = findStation_.Int64(0);
    } else {
        insertStation_.Reset();
        if (insertStation_.Bind(1, stored).Step() != SQLITE_DONE) return Failed("cannot add");
        id = sqlite3_last_insert_rowid(database_);
    }
    stationIds_.emplace(name, id);
    return {};
}

ArchiveResult SqliteArchive::OriginId(ReceptionOrigin origin, const std::string& name, std::int64_t& id) {
    const std::string key = OriginKey(origin, name);
    if (const auto found = originIds_.find(key); found != originIds_.end()) {
        id = found->second;
        return {};
    }
    const auto kind = static_cast<std::int64_t>(origin);
    const std::string stored = StorableText(name);
    findOrigin_.Reset();
    if (findOrigin_.Bind(1, kind).Bind(2, stored).Step() == SQLITE_ROW) {
        id = findOrigin_.Int64(0);
    } else {
        insertOrigin_.Reset();
        if (insertOrigin_.Bind(1, kind).Bind(2, stored).Step() != SQLITE_DONE) return Failed("cannot add");
        id = sqlite3_last_insert_rowid(database_);
    }
    originIds_.emplace(key, id);
    return {};
}

// A read over several statements sees one state of the archive: in
// write-ahead mode a read transaction is a snapshot, so a commit of another
// station's in between cannot pair a block's new times with its old values.
// Inside a transaction already (an add's), the reads are in that one.
class SqliteArchive::ReadSnapshot {
public:
    explicit ReadSnapshot(sqlite3* database)
        : database_(database),
          began_(sqlite3_get_autocommit(database) != 0 &&
                 sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
    ~ReadSnapshot() {
        if (began_ && sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    sqlite3* database_;
    bool began_;
};

ArchiveResult SqliteArchive::ScanChannel(std::size_t channel, TimeRange range, const ChannelChunk& chunk) {
    if (channel >= kChannelCount) return ArchiveResult::Failed("no channel " + std::to_string(channel + 1));
    return ScanBlocks(range, channel, chunk);
}

ArchiveResult SqliteArchive::ScanRecordTimes(TimeRange range, const ChannelChunk& chunk) {
    return ScanBlocks(range, kChannelCount, chunk);
}

ArchiveResult SqliteArchive::ScanBlocks(TimeRange range, std::size_t channel, const ChannelChunk& chunk) {
    const ReadSnapshot snapshot(database_);
    SqliteStatement blocks(database_,
                           "SELECT block, times FROM record_blocks WHERE max_time >= $1 AND min_time <= $2 ORDER BY block");
    blocks.Bind(1, range.fromMs).Bind(2, range.toMs);
    std::vector<std::int64_t> times, keptTimes;
    std::vector<double> values, keptValues;
    const auto emit = [&] {
        const bool whole = std::all_of(times.begin(), times.end(), [&](std::int64_t time) { return range.Contains(time); });
        if (whole) {
            if (!times.empty()) chunk(times, values);
            return;
        }
        keptTimes.clear();
        keptValues.clear();
        for (std::size_t slot = 0; slot < times.size(); ++slot) {
            if (!range.Contains(times[slot])) continue;
            keptTimes.push_back(times[slot]);
            if (!values.empty()) keptValues.push_back(values[slot]);
        }
        if (!keptTimes.empty()) chunk(keptTimes, keptValues);
    };
    int step = SQLITE_ROW;
    while ((step = blocks.Step()) == SQLITE_ROW) {
        const std::int64_t number = blocks.Int64(0);
        if (!RecordBlock::DecodeInt64s(blocks.Blob(1), times)) {
            return Damaged("block " + std::to_string(number));
        }
        values.clear();
        if (channel < kChannelCount) {
            loadBlockValues_.Reset();
            const bool loaded = loadBlockValues_.Bind(1, ChannelBlockKey(channel, number)).Step() == SQLITE_ROW &&
                                RecordBlock::DecodeValues(loadBlockValues_.Blob(0), RecordBlock::ValuesFormOf(version_), values) &&
                                values.size() == times.size();
            loadBlockValues_.Reset();
            if (!loaded) return Damaged("block " + std::to_string(number));
        }
        emit();
    }
    if (step != SQLITE_DONE) return Failed("cannot read");
    RecordBlock staged;
    if (auto result = LoadStagedTail(staged); !result.Ok()) return result;
    times.assign(staged.TimesMs().begin(), staged.TimesMs().end());
    values.clear();
    if (channel < kChannelCount) values.assign(staged.Values(channel).begin(), staged.Values(channel).end());
    emit();
    return {};
}

ArchiveResult SqliteArchive::ScanRecordStations(TimeRange range, const RecordStation& visit) {
    const ReadSnapshot snapshot(database_);
    // The few stations and origins by number first: a row per reception then
    // carries two numbers, not two names (a mission has millions of rows).
    std::unordered_map<std::int64_t, std::string> stations;
    std::unordered_map<std::int64_t, std::pair<ReceptionOrigin, std::string>> origins;
    SqliteStatement stationRows(database_, "SELECT id, name FROM stations");
    int step = SQLITE_ROW;
    while ((step = stationRows.Step()) == SQLITE_ROW) stations.emplace(stationRows.Int64(0), stationRows.Text(1));
    if (step != SQLITE_DONE) return Failed("cannot read");
    SqliteStatement originRows(database_, "SELECT id, kind, name FROM origins");
    while ((step = originRows.Step()) == SQLITE_ROW) {
        origins.emplace(originRows.Int64(0),
                        std::pair{static_cast<ReceptionOrigin>(originRows.Int64(1)), originRows.Text(2)});
    }
    if (step != SQLITE_DONE) return Failed("cannot read");
    // The records' frames and times from their blocks: joining each
    // reception to its frame costs a look-up per row. Frames are numbered as
    // they come, so a pass's records have neighbouring frame numbers: their
    // times are kept by number.
    std::vector<std::pair<std::int64_t, std::int64_t>> frameTimes;
    SqliteStatement blocks(database_,
                           "SELECT block, times, frames FROM record_blocks WHERE max_time >= $1 AND min_time <= $2");
    blocks.Bind(1, range.fromMs).Bind(2, range.toMs);
    std::vector<std::int64_t> times, frames;
    while ((step = blocks.Step()) == SQLITE_ROW) {
        if (!RecordBlock::DecodeInt64s(blocks.Blob(1), times) || !RecordBlock::DecodeFrameIds(blocks.Blob(2), frames) ||
            frames.size() != times.size()) {
            return Damaged("block " + std::to_string(blocks.Int64(0)));
        }
        for (std::size_t slot = 0; slot < times.size(); ++slot) {
            if (range.Contains(times[slot])) frameTimes.emplace_back(frames[slot], times[slot]);
        }
    }
    if (step != SQLITE_DONE) return Failed("cannot read");
    RecordBlock staged;
    if (auto result = LoadStagedTail(staged); !result.Ok()) return result;
    for (std::size_t slot = 0; slot < staged.Count(); ++slot) {
        if (range.Contains(staged.TimesMs()[slot])) frameTimes.emplace_back(staged.FrameIds()[slot], staged.TimesMs()[slot]);
    }
    if (frameTimes.empty()) return {};
    // Records are numbered in the order their frames were added: mostly sorted already.
    if (!std::is_sorted(frameTimes.begin(), frameTimes.end())) std::sort(frameTimes.begin(), frameTimes.end());
    const std::int64_t lowest = frameTimes.front().first;
    const std::int64_t highest = frameTimes.back().first;
    // Where the records' frames are most of the frames between the lowest
    // and the highest, a table by frame number; else a search.
    std::vector<std::int64_t> timeByFrame;
    const std::uint64_t span = static_cast<std::uint64_t>(highest - lowest) + 1;
    if (span <= 4 * frameTimes.size()) {
        timeByFrame.assign(span, kNoArchiveTime);
        for (const auto& [frame, time] : frameTimes) timeByFrame[static_cast<std::size_t>(frame - lowest)] = time;
    }
    const auto TimeOfFrame = [&](std::int64_t frame) -> std::optional<std::int64_t> {
        if (frame < lowest || frame > highest) return std::nullopt;
        if (!timeByFrame.empty()) {
            const std::int64_t time = timeByFrame[static_cast<std::size_t>(frame - lowest)];
            if (time == kNoArchiveTime) return std::nullopt;
            return time;
        }
        const auto found = std::lower_bound(frameTimes.begin(), frameTimes.end(),
                                            std::pair{frame, std::numeric_limits<std::int64_t>::min()});
        if (found == frameTimes.end() || found->first != frame) return std::nullopt;
        return found->second;
    };
    // Many records: the receptions are read in the table's order, which is
    // quicker than through the index with a look-up of each row.
    constexpr std::size_t kScanWholeFrom = 10000;
    SqliteStatement receptions(database_, frameTimes.size() >= kScanWholeFrom
                                              ? "SELECT frame, station, origin FROM receptions NOT INDEXED "
                                                "WHERE frame BETWEEN $1 AND $2"
                                              : "SELECT frame, station, origin FROM receptions WHERE frame BETWEEN $1 AND $2");
    receptions.Bind(1, lowest).Bind(2, highest);
    while ((step = receptions.Step()) == SQLITE_ROW) {
        const auto time = TimeOfFrame(receptions.Int64(0));
        if (!time) continue;
        const auto station = stations.find(receptions.Int64(1));
        const auto origin = origins.find(receptions.Int64(2));
        if (station == stations.end() || origin == origins.end()) {
            return Damaged("a reception without its station or origin");
        }
        visit(*time, station->second, origin->second.first, origin->second.second);
    }
    return step == SQLITE_DONE ? ArchiveResult{} : Failed("cannot read");
}

ArchiveResult SqliteArchive::ReadFrames(TimeRange range, const RangeFrame& visit) {
    SqliteStatement rows(database_,
                         "SELECT f.id, f.bytes, f.telemetry, f.record, r.time_ms, s.name, o.kind, o.name, f.time_ms "
                         "FROM frames f JOIN receptions r ON r.frame = f.id JOIN stations s ON s.id = r.station "
                         "JOIN origins o ON o.id = r.origin WHERE f.time_ms BETWEEN $1 AND $2 "
                         "ORDER BY f.time_ms, f.id, r.time_ms, r.seq");
    rows.Bind(1, range.fromMs).Bind(2, range.toMs);
    ArchiveFrame frame;
    std::int64_t frameId = -1;
    int step = SQLITE_ROW;
    while ((step = rows.Step()) == SQLITE_ROW) {
        if (rows.Int64(0) != frameId) {
            if (frameId >= 0 && !visit(frame)) return {};
            frameId = rows.Int64(0);
            const auto bytes = rows.Blob(1);
            frame = {};
            frame.bytes.assign(bytes.begin(), bytes.end());
            frame.telemetry = rows.Int64(2) != 0;
            frame.decoded = !rows.IsNull(3);
            frame.timeMs = rows.Int64(8);
        }
        frame.receptions.push_back(
            {rows.Int64(4), rows.Text(5), static_cast<ReceptionOrigin>(rows.Int64(6)), rows.Text(7)});
    }
    if (step != SQLITE_DONE) return Failed("cannot read");
    if (frameId >= 0) visit(frame);
    return {};
}

ArchiveResult SqliteArchive::ReadRecords(TimeRange range, const std::function<bool(const ArchivedRecord&)>& visit) {
    const ReadSnapshot snapshot(database_);
    std::vector<RecordPlace> places;
    if (auto result = CollectRecordPlaces(range, places); !result.Ok()) return result;
    SortRecordPlaces(places);
    SqliteStatement stations(database_,
                             "SELECT s.name FROM receptions r JOIN stations s ON s.id = r.station "
                             "WHERE r.frame = $1 ORDER BY r.seq");
    // Records of several stations' passes interleave in time: the blocks
    // read last are kept, so that each is read about once.
    constexpr std::size_t kKeptBlocks = 16;
    std::vector<RecordBlock> kept;
    ArchivedRecord record;
    for (const RecordPlace& place : places) {
        ArchiveResult loaded;
        const RecordBlock* found = KeptBlock(place.record / RecordBlock::kCapacity, kept, kKeptBlocks, loaded);
        if (found == nullptr) return loaded;
        const RecordBlock& block = *found;
        const auto slot = static_cast<std::size_t>(place.record % RecordBlock::kCapacity);
        record.timeMs = place.timeMs;
        for (std::size_t channel = 0; channel < kChannelCount; ++channel) record.values[channel] = block.Values(channel)[slot];
        stations.Reset();
        stations.Bind(1, block.FrameIds()[slot]);
        std::vector<std::string> names;
        int step = SQLITE_ROW;
        while ((step = stations.Step()) == SQLITE_ROW) names.push_back(stations.Text(0));
        if (step != SQLITE_DONE) return Failed("cannot read");
        JoinStations(names, record);
        if (!visit(record)) break;
    }
    return {};
}

ArchiveResult SqliteArchive::CollectRecordPlaces(TimeRange range, std::vector<RecordPlace>& places) {
    // Records without a time belong to the whole mission only.
    const bool whole = range.IsWhole();
    SqliteStatement blocks(database_, whole ? "SELECT block, times FROM record_blocks ORDER BY block"
                                            : "SELECT block, times FROM record_blocks WHERE max_time >= $1 "
                                              "AND min_time <= $2 ORDER BY block");
    if (!whole) blocks.Bind(1, range.fromMs).Bind(2, range.toMs);
    std::vector<std::int64_t> times;
    const auto collect = [&](std::int64_t number) {
        for (std::size_t slot = 0; slot < times.size(); ++slot) {
            if (range.Contains(times[slot]) || (whole && times[slot] == kNoArchiveTime)) {
                places.push_back({times[slot], number * RecordBlock::kCapacity + static_cast<std::int64_t>(slot)});
            }
        }
    };
    int step = SQLITE_ROW;
    while ((step = blocks.Step()) == SQLITE_ROW) {
        const std::int64_t number = blocks.Int64(0);
        if (!RecordBlock::DecodeInt64s(blocks.Blob(1), times)) {
            return Damaged("block " + std::to_string(number));
        }
        collect(number);
    }
    if (step != SQLITE_DONE) return Failed("cannot read");
    RecordBlock staged;
    if (auto result = LoadStagedTail(staged); !result.Ok()) return result;
    times.assign(staged.TimesMs().begin(), staged.TimesMs().end());
    collect(staged.Number());
    return {};
}

ArchiveResult SqliteArchive::ReadFramesAfter(std::int64_t& cursor, std::size_t limit, const SyncedFrame& visit) {
    const ReadSnapshot snapshot(database_);
    SqliteStatement receptions(database_,
                               "SELECT r.seq, r.frame, f.bytes, f.telemetry, f.record, s.name, r.time_ms, o.kind, o.name "
                               "FROM receptions r JOIN frames f ON f.id = r.frame JOIN stations s ON s.id = r.station "
                               "JOIN origins o ON o.id = r.origin WHERE r.seq > $1 ORDER BY r.seq LIMIT $2");
    receptions.Bind(1, cursor).Bind(2, static_cast<std::int64_t>(limit));
    std::vector<RecordBlock> kept;
    ArchiveFrame frame;
    std::int64_t frameId = -1;
    int step = SQLITE_ROW;
    while ((step = receptions.Step()) == SQLITE_ROW) {
        if (receptions.Int64(1) != frameId) {
            if (frameId >= 0) visit(frame);
            frameId = receptions.Int64(1);
            const auto bytes = receptions.Blob(2);
            frame = {};
            frame.bytes.assign(bytes.begin(), bytes.end());
            frame.telemetry = receptions.Int64(3) != 0;
            frame.decoded = !receptions.IsNull(4);
            // The values the archive holds, as its own reads give them.
            if (frame.decoded) {
                if (auto result = StoredValues(receptions.Int64(4), kept, frame.values); !result.Ok()) return result;
            }
        }
        frame.receptions.push_back({receptions.Int64(6), receptions.Text(5),
                                    static_cast<ReceptionOrigin>(receptions.Int64(7)), receptions.Text(8)});
        cursor = receptions.Int64(0);
    }
    if (step != SQLITE_DONE) return Failed("cannot read");
    if (frameId >= 0) visit(frame);
    return {};
}

const RecordBlock* SqliteArchive::KeptBlock(std::int64_t number, std::vector<RecordBlock>& kept, std::size_t most,
                                            ArchiveResult& result) {
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const RecordBlock& b) { return b.Number() == number; });
    if (found != kept.end()) return &*found;
    if (kept.size() == most) kept.erase(kept.begin());
    RecordBlock loaded;
    result = LoadBlock(number, true, loaded);
    if (!result.Ok()) return nullptr;
    kept.push_back(std::move(loaded));
    return &kept.back();
}

ArchiveResult SqliteArchive::StoredValues(std::int64_t record, std::vector<RecordBlock>& kept,
                                          std::array<double, kChannelCount>& values) {
    // A batch's records are mostly neighbours: the blocks read last are kept.
    constexpr std::size_t kKeptBlocks = 4;
    ArchiveResult loaded;
    const RecordBlock* found = KeptBlock(record / RecordBlock::kCapacity, kept, kKeptBlocks, loaded);
    if (found == nullptr) return loaded;
    const auto slot = static_cast<std::size_t>(record % RecordBlock::kCapacity);
    if (slot >= found->Count()) return Damaged("record " + std::to_string(record) + " is missing");
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) values[channel] = found->Values(channel)[slot];
    return {};
}

}  // namespace pelorin
