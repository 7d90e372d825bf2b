/*
 * Keeps frames, their receptions and per-channel record blocks in a SQLite file; Open makes,
 * checks or upgrades the schema and then prepares the statements that adds reuse. Each Add runs in
 * one immediate transaction. In it, LoadState rebuilds the last, open block (tail_) and the hash
 * keys from archive_state. AddFrame then finds each frame by its keyed hash and probe, or inserts
 * it and appends its record to tail_. SaveChangedBlocks finally writes the tail's new records as
 * staged rows, along with any earlier blocks whose times moved. Full blocks are stored whole, as
 * one times row in record_blocks and one values row per channel in channel_blocks; the station and
 * origin id caches outlive a transaction and are cleared when one rolls back.
 */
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
    // Each statement ends with ";\n" so the whole schema runs as one sqlite3_exec call inside
    // CreateTables' transaction.
    for (const std::string& statement : SqliteCreateStatements()) script += statement + ";\n";
    return script;
}

// Lengths count as well as bytes, so a frame that is a prefix of another is not taken for it.
bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Joins the origin's numeric value and its name with a newline, giving one cache entry per pair: a
// value of 2 and the name abc give "2\nabc".
std::string OriginKey(ReceptionOrigin origin, const std::string& name) {
    return std::to_string(static_cast<std::int32_t>(origin)) + '\n' + name;
}

}  // namespace

// Opening to read never makes or changes a file, so a missing or empty one fails; opening to write
// makes the folder and file when missing, and falls back to read-only when an existing file may
// not be written, after which Add refuses.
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
        // A bare file name has no parent folder to make; create_directories reports failure
        // through error rather than by throwing.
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
    // The archive object is made even when the open failed: SQLite usually hands back a connection
    // even then, which Failed reads the error from and the destructor closes.
    std::unique_ptr<SqliteArchive> archive(new SqliteArchive(database, path, readOnly));
    archive->marked_ = kind == ArchiveFileKind::Marked;
    if (code != SQLITE_OK) {
        // The extended code is masked to its primary code; CANTOPEN on a read-only open is taken
        // to mean a write-ahead log that cannot be opened without writing beside the file.
        result = (code & 0xff) == SQLITE_CANTOPEN && readOnly
                     ? ArchiveResult::Failed(ArchiveFault::ReadOnly,
                                             path + ": cannot read the archive's write-ahead log (" + path +
                                                 "-wal) without writing beside it; a writing command, or a user who "
                                                 "may write the folder, brings it into the archive")
                     : archive->Failed("cannot open");
        return nullptr;
    }
    // Set before the first read so that every statement, from IsEmpty on, waits out another
    // process's lock through WaitForLock, which stopWaiting_ can cut short.
    sqlite3_busy_handler(database, &SqliteArchive::WaitForLock, archive.get());
    // An empty file (one this call made, or another process is making) becomes
    // an archive; a file with anything in it must be one already, and is
    // never changed into one.
    bool empty = false;
    result = archive->IsEmpty(empty);
    // A read-only open of a file with no schema goes to CheckSchema, which refuses it as not an
    // archive.
    if (result.Ok()) result = empty && !readOnly ? archive->CreateTables() : archive->CheckSchema();
    // A read checks the archive's most needed tables at once; an add does
    // before it writes (see Add), so that a window that only reads pays nothing.
    if (result.Ok() && readOnly) result = archive->CheckDamage();
    // Only a writable open upgrades; a read-only one keeps the older version, and Prepare leaves
    // out what that version lacks.
    if (result.Ok() && !readOnly && archive->version_ < kArchiveSchemaVersion) result = archive->Upgrade(notice);
    // In WAL mode this syncs at checkpoints rather than at every commit.
    if (result.Ok() && !readOnly) result = archive->Execute("PRAGMA synchronous = NORMAL");
    // The frames' hash index is written at random places: with the default
    // 2 MiB cache a million frames read and write its pages again and again.
    // A channel's blocks are read from the file's own pages where it can be
    // mapped. Checkpoints are fewer with a longer log.
    if (result.Ok()) {
        // The negative size asks for 65536 KiB (64 MiB) of cache, the map covers up to 1 GiB, and
        // a checkpoint runs at 16384 log pages, 128 MiB with the 8 KiB pages CreateTables sets.
        result = archive->Execute("PRAGMA cache_size = -65536; PRAGMA mmap_size = 1073741824; "
                                  "PRAGMA wal_autocheckpoint = 16384");
    }
    // Prepared last, after any upgrade, so the statements compile against the final schema; a
    // failure here discards the archive and its connection.
    if (result.Ok()) result = archive->Prepare();
    if (!result.Ok()) return nullptr;
    return archive;
}

SqliteArchive::SqliteArchive(sqlite3* database, std::string path, bool readOnly)
    : database_(database), path_(std::move(path)), readOnly_(readOnly) {}

// SQLite calls this each time a lock is busy, passing the count of earlier calls for the same
// wait; returning 0 ends the wait with SQLITE_BUSY, and 3000 steps of 10 ms make the 30 s.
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

// Builds the failure from the connection's last extended code, so it must run before any other
// call on the connection; damage codes get the damaged-archive wording, the rest get path, step
// and SQLite's own words.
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
    // sqlite_schema lists every table, index, view and trigger, so a count of 0 means nothing has
    // been made in the file yet.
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
        // IMMEDIATE takes the write lock at once, so a conflict with another writer shows here
        // rather than partway through the add.
        const int code = sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) return {};
        // Only busy or locked answers, masked from extended codes, are tried again; any other
        // failure, a set stopWaiting_ or passing the five-minute limit ends the loop.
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

// Runs only for a writable connection whose schema was found empty.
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
    // The frame hash's two 64-bit keys are each joined from two random_device draws, one shifted
    // into the upper 32 bits; they are drawn before the lock is taken.
    std::random_device random;
    const auto key0 = static_cast<std::int64_t>(static_cast<std::uint64_t>(random()) << 32 | random());
    const auto key1 = static_cast<std::int64_t>(static_cast<std::uint64_t>(random()) << 32 | random());
    if (auto result = BeginWriting(); !result.Ok()) return result;
    // Another process may have made it while this one waited for the lock.
    bool empty = false;
    // A schema found under the lock is rolled back from and checked as any existing archive would
    // be.
    if (auto result = IsEmpty(empty); !result.Ok() || !empty) {
        Execute("ROLLBACK");
        return result.Ok() ? CheckSchema() : result;
    }
    // The tables of version 1, then every step: a new archive is the same as
    // one brought up to date.
    ArchiveResult result = Execute(CreateTablesScript());
    if (result.Ok()) {
        // Version 1's row and a state row with no records yet (next_record 0) come first;
        // MigrateArchive from 1 then applies every later step in the same transaction.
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
    // Any failure, COMMIT's own included, rolls the whole creation back and leaves the schema
    // empty for the next open to try again.
    if (!result.Ok()) Execute("ROLLBACK");
    // The in-memory flags follow only a commit: the new archive has its mark and checksum and
    // stands at the current version.
    if (result.Ok()) marked_ = hasHashCheck_ = true;
    if (result.Ok()) version_ = kArchiveSchemaVersion;
    return result;
}

ArchiveResult SqliteArchive::CheckSchema() {
    // A file whose schema has entries but no archive_schema table is another program's database
    // and is refused unchanged.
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
    // A version below 1 means archive_schema holds no usable version row.
    if (found < 1) {
        return ArchiveResult::Failed(ArchiveFault::NotAnArchive,
                                     path_ + ": not a Pelorin archive (no version); it is left as it is");
    }
    // An earlier version is brought up to date when opened to write (see
    // Upgrade). An archive of an earlier release of version 1 lacks the
    // keys' checksum, added at its first add.
    version_ = found;
    // Whether the hash_check column exists is told by whether a statement naming it compiles; no
    // row is read.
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
        // quick_check on one table returns the single row "ok" when that table and its indexes
        // pass; otherwise its rows list findings, of which the first is reported.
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
    // Each statement is assigned in place, replacing any earlier one; the && chain stops at the
    // first that fails to compile.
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
    // A read-only open, including a write open that fell back to reading, is refused before any
    // lock is taken.
    if (readOnly_) {
        return ArchiveResult::Failed(ArchiveFault::ReadOnly, path_ + ": the archive is read-only; nothing was added");
    }
    if (auto result = BeginWriting(); !result.Ok()) return result;
    // The damage check runs once per opened archive, inside the first add's transaction, so it
    // sees the snapshot that add writes to; a failure gives up the lock.
    if (!checked_) {
        if (auto result = CheckDamage(); !result.Ok()) {
            Execute("ROLLBACK");
            return result;
        }
        checked_ = true;
    }
    // Counts gather in a fresh AddCounts and join the caller's only after the commit, so a failed
    // add leaves the caller's counts as they were; only the frame-flag list pointer is shared.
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
    // The mark and checksum MarkEarlierArchive wrote become known only now that they are
    // committed.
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
    // State is read afresh in every add, since another process may have added records since this
    // one last did.
    if (auto result = LoadState(); !result.Ok()) return result;
    touched_.clear();
    for (const ArchiveFrame& frame : frames) {
        if (auto result = AddFrame(frame, counts); !result.Ok()) return result;
    }
    if (auto result = SaveChangedBlocks(); !result.Ok()) return result;
    SqliteStatement state(database_, "UPDATE archive_state SET next_record = $1 WHERE id = 1");
    // next_record is the index the next record will take; the next LoadState finds the last block
    // from it.
    if (state.Bind(1, tail_.NextRecord()).Step() != SQLITE_DONE) return Failed("cannot add");
    return {};
}

ArchiveResult SqliteArchive::SaveChangedBlocks() {
    // The last block's new records as rows; earlier blocks whose times moved whole.
    if (staged_.Append(tail_, stagedCount_) != SQLITE_OK) return Failed("cannot add");
    stagedCount_ = tail_.Count();
    // Earlier blocks are saved with times only, as only their times row changed; their channel
    // value rows stay as stored.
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
    // A missing or wrong checksum fails the add as damage before any frame is hashed with the
    // stored keys.
    if (state.IsNull(3) || state.Int64(3) != HashKeyCheck(state.Int64(1), state.Int64(2))) {
        return Damaged("the frame hash's key does not match its checksum");
    }
    const std::int64_t nextRecord = state.Int64(0);
    // fixedHash_, when set, is used in place of the archive's own keys.
    hash_ = fixedHash_.value_or(
        FrameHash(static_cast<std::uint64_t>(state.Int64(1)), static_cast<std::uint64_t>(state.Int64(2))));
    // The last block is the one nextRecord falls in: with nextRecord = 2 * kCapacity + 5 it is
    // block 2, holding 5 records.
    tail_ = RecordBlock(nextRecord / RecordBlock::kCapacity);
    stagedCount_ = 0;
    // A multiple of kCapacity means the last block was full and saved whole, so the new tail
    // starts empty with nothing staged.
    if (nextRecord % RecordBlock::kCapacity == 0) return {};
    bool hasRow = false;
    if (auto result = LoadBlockRow(tail_.Number(), true, tail_, hasRow); !result.Ok()) return result;
    if (!hasRow) {
        if (auto result = LoadStagedBlock(tail_.Number(), tail_); !result.Ok()) return result;
    }
    // However it was loaded, the tail must end exactly at next_record, or the stored records and
    // the state disagree.
    if (tail_.NextRecord() != nextRecord) return Damaged("its last block");
    // An archive upgraded from version 2 kept its last block whole: its
    // records become rows, as those of a block filling now are.
    if (hasRow) {
        if (auto result = DropBlock(tail_.Number()); !result.Ok()) return result;
        if (staged_.Append(tail_, 0) != SQLITE_OK) return Failed("cannot add");
    }
    // Every record of the tail now has a staged row.
    stagedCount_ = tail_.Count();
    return {};
}

ArchiveResult SqliteArchive::MarkEarlierArchive() {
    // An archive of an earlier release: its keys are taken as they are (they
    // had no checksum to check them by), and the mark goes into its header.
    // In the add's transaction, so both are there or neither.
    if (!hasHashCheck_) {
        // The column is added and filled from the keys already stored, so LoadState's check passes
        // for them.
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

// A block saved whole has a times row; otherwise its records are staged rows, the form of a block
// still filling.
ArchiveResult SqliteArchive::LoadBlock(std::int64_t number, bool withValues, RecordBlock& block) {
    bool hasRow = false;
    if (auto result = LoadBlockRow(number, withValues, block, hasRow); !result.Ok() || hasRow) return result;
    return LoadStagedBlock(number, block);
}

ArchiveResult SqliteArchive::LoadStagedBlock(std::int64_t number, RecordBlock& block) {
    block = RecordBlock(number);
    bool damaged = false;
    if (staged_.Load(number, block, damaged) != SQLITE_OK) return Failed("cannot read");
    // A block asked for must hold records, so finding none counts as damage too.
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
    // Each use starts with Reset so the statement runs again from its start with new bindings.
    dropBlockTimes_.Reset();
    if (dropBlockTimes_.Bind(1, number).Step() != SQLITE_DONE) return Failed("cannot add");
    // One values row per channel goes with the times row, each keyed by ChannelBlockKey.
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
    // No row is not an error: hasRow stays false and block stays empty, for the caller to look
    // among staged rows.
    if (step == SQLITE_DONE) {
        loadBlockTimes_.Reset();
        return {};
    }
    // The blobs are decoded before Reset, as SQLite's column pointers last only until the
    // statement is reset or stepped; a row that does not decode is damage, a failed step a read
    // failure.
    if (!hasRow || !block.LoadTimes(loadBlockTimes_.Blob(0), loadBlockTimes_.Blob(1))) {
        loadBlockTimes_.Reset();
        return step == SQLITE_ROW ? Damaged("block " + std::to_string(number)) : Failed("cannot read");
    }
    loadBlockTimes_.Reset();
    // Values are read only when asked for; every channel must have its row, decoded in the form of
    // this archive's version.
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
    // INSERT OR REPLACE overwrites the block's row, so a block saved again after its times moved
    // replaces it whole; count and the min and max times sit beside the blobs.
    saveBlockTimes_.Bind(1, block.Number())
        .Bind(2, static_cast<std::int64_t>(block.Count()))
        .Bind(3, block.MinTime())
        .Bind(4, block.MaxTime())
        .Bind(5, block.TimesBlob())
        .Bind(6, block.FrameIdsBlob());
    if (saveBlockTimes_.Step() != SQLITE_DONE) return Failed("cannot add");
    // withValues is true only when the tail fills; a retimed earlier block keeps its stored value
    // rows.
    for (std::size_t channel = 0; withValues && channel < kChannelCount; ++channel) {
        saveBlockValues_.Reset();
        saveBlockValues_.Bind(1, ChannelBlockKey(channel, block.Number())).Bind(2, block.ValuesBlob(channel));
        if (saveBlockValues_.Step() != SQLITE_DONE) return Failed("cannot add");
    }
    return {};
}

ArchiveResult SqliteArchive::FindFrame(std::int64_t hash, std::span<const std::uint8_t> bytes, KnownFrame& known) {
    // Frames sharing a hash take probes 0, 1, 2 and on; the walk compares bytes at each probe
    // until it meets the same frame or a probe with no row. Example: a second frame with a stored
    // frame's hash finds other bytes at probe 0 and gets probe 1.
    for (std::int64_t probe = 0;; ++probe) {
        findFrame_.Reset();
        const int step = findFrame_.Bind(1, hash).Bind(2, probe).Step();
        if (step == SQLITE_DONE) {
            // known is cleared so found is false and only the free probe goes on to the insert.
            known = {};
            known.probe = probe;
            return {};
        }
        if (step != SQLITE_ROW) return Failed("cannot add");
        if (SameBytes(findFrame_.Blob(1), bytes)) {
            known.found = true;
            known.id = findFrame_.Int64(0);
            // A null time means the frame has no record time; a null record means it was never
            // decoded into a record.
            known.timeMs = findFrame_.IsNull(2) ? kNoArchiveTime : findFrame_.Int64(2);
            known.record = findFrame_.IsNull(3) ? -1 : findFrame_.Int64(3);
            return {};
        }
    }
}

ArchiveResult SqliteArchive::AddFrame(const ArchiveFrame& frame, AddCounts& counts) {
    // The hash is keyed with the archive's own keys, so the same bytes hash alike in every add to
    // this archive.
    const std::int64_t hash = ArchiveFrameKey(hash_(frame.bytes));
    KnownFrame known;
    if (auto result = FindFrame(hash, frame.bytes, known); !result.Ok()) return result;
    const std::int64_t recordTime = RecordTimeOf(frame);
    std::int64_t frameId = known.id;
    // One flag per frame, in order: true when this add stored the frame.
    if (counts.newFrameFlags != nullptr) counts.newFrameFlags->push_back(!known.found);
    if (known.found) {
        ++counts.knownFrames;
        const std::int64_t receptionsBefore = counts.newReceptions;
        if (auto result = AddReceptions(frameId, frame, counts); !result.Ok()) return result;
        // A known frame's record time is worked out again only when at least one of its receptions
        // was new.
        return counts.newReceptions == receptionsBefore ? ArchiveResult{} : RetimeFrame(known);
    } else {
        insertFrame_.Reset();
        insertFrame_.Bind(1, hash).Bind(2, known.probe).Bind(3, frame.bytes).Bind(4, std::int64_t{frame.telemetry});
        if (recordTime == kNoArchiveTime) insertFrame_.BindNull(5); else insertFrame_.Bind(5, recordTime);
        // A decoded frame's record column is the index its record takes next in tail_; an
        // undecoded frame has none and adds no record.
        if (frame.decoded) insertFrame_.Bind(6, tail_.NextRecord()); else insertFrame_.BindNull(6);
        if (insertFrame_.Step() != SQLITE_DONE) return Failed("cannot add");
        frameId = sqlite3_last_insert_rowid(database_);
        ++counts.newFrames;
        if (frame.decoded) {
            tail_.Append(recordTime, frameId, frame.values);
            ++counts.newRecords;
            // A full tail is saved whole with its values, its staged rows, if any were written,
            // are cleared, and a new empty block follows it.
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

// Sets a frame's time in its frames row and, when it has a record, in the record block holding
// that record.
ArchiveResult SqliteArchive::MoveRecordTime(const KnownFrame& known, std::int64_t timeMs) {
    updateFrameTime_.Reset();
    if (timeMs == kNoArchiveTime) updateFrameTime_.BindNull(1); else updateFrameTime_.Bind(1, timeMs);
    if (updateFrameTime_.Bind(2, known.id).Step() != SQLITE_DONE) return Failed("cannot add");
    // A frame without a record has only its own row to change.
    if (known.record < 0) return {};
    const std::int64_t number = known.record / RecordBlock::kCapacity;
    // Example: record kCapacity + 3 lies in block 1 at slot 3.
    const auto slot = static_cast<std::size_t>(known.record % RecordBlock::kCapacity);
    if (number == tail_.Number()) {
        tail_.SetTime(slot, timeMs);
        // Slots below stagedCount_ already have staged rows, which must change too; later slots
        // are written with their new time by SaveChangedBlocks.
        if (slot < stagedCount_ && staged_.SetTime(known.record, timeMs) != SQLITE_OK) return Failed("cannot add");
        return {};
    }
    auto found = touched_.find(number);
    // An earlier block is loaded once per add, times only, and kept in touched_ so that several
    // retimes in it are saved together.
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
        // ON CONFLICT DO NOTHING makes a repeated reception change no row, so sqlite3_changes
        // counts only new ones.
        counts.newReceptions += sqlite3_changes(database_);
    }
    return {};
}

ArchiveResult SqliteArchive::StationId(const std::string& name, std::int64_t& id) {
    // The cache is keyed by the name as given and keeps ids across adds; Add clears it when a
    // rollback takes new rows away.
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
    // Looked up by kind and stored name together; a pair not yet stored gets a new row, and its id
    // is cached under the joined key.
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

}  // namespace pelorin
