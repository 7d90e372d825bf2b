/*
 * Implements the mission archive on a PostgreSQL server through libpq. Open connects, then
 * PrepareTables creates, upgrades or refuses the tables under an advisory lock. Every statement
 * goes through Run, which throws a PostgresFailure that Guarded turns into an ArchiveResult after
 * rolling back, and every message has the password scrubbed. An Add locks the archive_state row,
 * then AddPass works through the frames in batches: it finds stored frames by hash, matches bytes,
 * numbers new frames and receptions, copies new rows in, appends decoded frames as records to the
 * tail block and retimes stored frames that gained receptions.
 */
#include "archive/PostgresArchive.h"

#include <libpq-fe.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <new>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "archive/ArchiveMigration.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveTables.h"
#include "archive/PostgresCopyRows.h"
#include "archive/PostgresFault.h"
#include "archive/PostgresMigrationTarget.h"
#include "archive/PostgresParams.h"
#include "archive/PostgresResult.h"
#include "archive/RecordTimeRule.h"
#include "capture/FrameHash.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

// What a statement failed with, thrown inside the archive only.
struct PostgresFailure {
    // The message, and below it the fault the caller is told.
    std::string words;
    ArchiveFault fault = ArchiveFault::Other;
};

// Damaged marks stored contents that disagree with the archive's state or with each other.
PostgresFailure DamagedFailure(std::string words) { return {std::move(words), ArchiveFault::Damaged}; }

// Taken while the tables are looked at and made, so that two stations
// opening a new archive at once do not both make them.
constexpr std::int64_t kCreateTablesLock = 0x50656C6F72696E;

// Frames an add sends to the server at once.
constexpr std::size_t kFramesPerBatch = 8192;

// libpq's messages span lines; the user sees one.
std::string OneLine(std::string text) {
    std::string line;
    bool space = false;
    // Runs of newlines, tabs and spaces collapse to one space, and leading and trailing runs are
    // dropped: "ERROR:  x\n  y\n" becomes "ERROR: x y".
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            space = !line.empty();
            continue;
        }
        if (space) line += ' ';
        space = false;
        line += c;
    }
    return line;
}

std::string Replaced(std::string text, const std::string& secret) {
    // An empty secret would match at every position.
    if (secret.empty()) return text;
    // The search resumes just past the "***" put in, so a replacement is never searched again.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
    return text;
}

// A null and an empty libpq value both fall back to `otherwise`.
std::string Value(const char* text, const char* otherwise) {
    return text != nullptr && *text != '\0' ? text : otherwise;
}

// The password given in the address, to keep it out of every message;
// false for an address libpq cannot read.
bool AddressPassword(const std::string& uri, std::string& password) {
    char* error = nullptr;
    // PQconninfoParse reads both URIs and key=value strings; a null result means libpq cannot read
    // the address, and its error text is freed unread.
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    PQfreemem(error);
    if (options == nullptr) return false;
    // libpq's option array ends at an entry with a null keyword.
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::string(option->keyword) == "password" && option->val != nullptr) password = option->val;
    }
    PQconninfoFree(options);
    return true;
}

// Keeps the bits: a key above INT64_MAX becomes negative, so it fits a bigint column, and Add
// casts it back to the same unsigned value.
std::int64_t Signed(std::uint64_t number) { return static_cast<std::int64_t>(number); }

}  // namespace

// One Add: the frames in batches, within the caller's transaction.
class PostgresArchive::AddPass {
public:
    explicit AddPass(PostgresArchive& archive) : archive_(archive) {}

    void Add(std::span<const ArchiveFrame> frames, AddCounts& counts);

private:
    // A frame of the batch's hashes: stored already or added by this batch.
    struct StoredFrame {
        std::int64_t id = 0;
        std::int64_t hash = 0;
        // Tells apart frames whose hashes collide: each frame of one hash gets a probe none of the
        // others has.
        std::int64_t probe = 0;
        // The stored row's bytes, or the frame's own where it is new.
        std::vector<std::uint8_t> storedBytes;
        // Views storedBytes for a stored frame, or the caller's frame bytes for a new one, so the
        // caller's frames must outlive the pass.
        std::span<const std::uint8_t> bytes;
        std::int64_t timeMs = kNoArchiveTime;
        // kNoArchiveTime where no reception gives a time; a record of -1 marks a frame without
        // one.
        std::int64_t record = -1;
        bool isNew = false;
        // Set when this batch's receptions change a stored frame's time, so WriteMovedTimes
        // rewrites it.
        bool timeMoved = false;
        const ArchiveFrame* source = nullptr;
        // The station and time of each reception copied for a new frame.
        std::vector<std::pair<std::int64_t, std::int64_t>> copied;
    };
    struct Reception {
        StoredFrame* frame;
        const ArchiveReception* reception;
    };

    void LoadTail();
    void AddBatch(std::span<const ArchiveFrame> frames, AddCounts& counts);
    void FindStored(std::span<const std::int64_t> hashes);
    StoredFrame& Match(const ArchiveFrame& frame, std::int64_t hash, AddCounts& counts);
    void AllocateIds();
    // The times RecordTimeOf gives the batch's new frames, and its stored
    // frames once their receptions are in.
    void TimeNewFrames();
    void RetimeStoredFrames();
    void WriteMovedTimes();
    void InsertNewFrames();
    void AppendRecords();
    using StationIds = std::map<std::string, std::int64_t, std::less<>>;
    using OriginIds = std::map<std::pair<std::int64_t, std::string>, std::int64_t>;
    StationIds StoreStations();
    OriginIds StoreOrigins();
    void InsertReceptions(AddCounts& counts);

    PostgresArchive& archive_;
    // Replaced in Add, before any hash is taken.
    FrameHash hash_{0, 0};
    // Read from archive_state under its row lock and written back at the end of Add.
    std::int64_t nextRecord_ = 0;
    // The block records are appended to, and how many of its records are
    // staged rows already.
    RecordBlock tail_;
    // Records of tail_ below this index already exist as staged rows; those appended later are
    // staged at the end of Add.
    std::size_t stagedCount_ = 0;
    // The batch's frames by hash, and in the order they were first met.
    std::deque<StoredFrame> stored_;
    std::unordered_map<std::int64_t, std::vector<StoredFrame*>> byHash_;
    std::vector<StoredFrame*> newFrames_;
    std::vector<Reception> receptions_;
};

void PostgresArchive::AddPass::Add(std::span<const ArchiveFrame> frames, AddCounts& counts) {
    // Writers from other stations wait here, so no frame is added twice.
    const PostgresResult state =
        archive_.Run("SELECT next_record, hash_key0, hash_key1 FROM archive_state WHERE id = 1 FOR UPDATE");
    // Exactly one state row is required; without it the tables are not a usable archive.
    if (state.Rows() != 1) throw PostgresFailure{"the archive has no state row"};
    nextRecord_ = state.Int64(0, 0);
    // A fixed hash set on the archive takes the place of the stored keys; otherwise the keys drawn
    // in CreateTables are used, cast back to unsigned.
    hash_ = archive_.fixedHash_.value_or(
        FrameHash(static_cast<std::uint64_t>(state.Int64(0, 1)), static_cast<std::uint64_t>(state.Int64(0, 2))));
    LoadTail();
    // Frames go in slices of kFramesPerBatch, all in the caller's one transaction: 20,000 frames
    // make batches of 8192, 8192 and 3616.
    for (std::size_t start = 0; start < frames.size(); start += kFramesPerBatch) {
        AddBatch(frames.subspan(start, std::min(kFramesPerBatch, frames.size() - start)), counts);
    }
    // Stages the tail's records from stagedCount_ on before next_record is written back, so the
    // state and the records agree at commit.
    archive_.StageRecords(tail_, stagedCount_);
    archive_.Run("UPDATE archive_state SET next_record = $1 WHERE id = 1", PostgresParams().Int64(nextRecord_));
}

void PostgresArchive::AddPass::LoadTail() {
    // The tail is the block that holds next_record; when next_record is a whole multiple of
    // kCapacity, the block before it is full and an empty one begins.
    const std::int64_t tailNumber = nextRecord_ / RecordBlock::kCapacity;
    tail_ = RecordBlock(tailNumber);
    stagedCount_ = 0;
    // No record of this block exists yet, so nothing is loaded.
    if (nextRecord_ % RecordBlock::kCapacity == 0) return;
    // Asked before loading: LoadBlock reads the block row where there is one and the staged rows
    // otherwise, and only the row form needs turning into rows.
    const bool hasRow = archive_.HasBlockRow(tailNumber);
    tail_ = archive_.LoadBlock(tailNumber, true);
    // The loaded block must end exactly at next_record; any other count means the tail and the
    // state disagree.
    if (tail_.NextRecord() != nextRecord_) throw DamagedFailure("the archive's last block is damaged");
    // An archive upgraded from version 2 kept its last block whole: its
    // records become rows, as those of a block filling now are.
    if (hasRow) {
        // The whole row goes and all its records are staged from index 0, so from here on it is
        // handled as any partly filled tail.
        archive_.DropBlock(tailNumber);
        archive_.StageRecords(tail_, 0);
    }
    // Every record loaded is now a staged row; only appends made by this add remain to be staged.
    stagedCount_ = tail_.Count();
}

void PostgresArchive::AddPass::AddBatch(std::span<const ArchiveFrame> frames, AddCounts& counts) {
    // Lookup state belongs to one batch; pointers from the previous batch would point into cleared
    // frames.
    stored_.clear();
    byHash_.clear();
    newFrames_.clear();
    receptions_.clear();
    std::vector<std::int64_t> hashes;
    hashes.reserve(frames.size());
    for (const ArchiveFrame& frame : frames) hashes.push_back(ArchiveFrameKey(hash_(frame.bytes)));
    // One query fetches every stored frame that shares a hash with the batch.
    FindStored(hashes);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        StoredFrame& stored = Match(frames[i], hashes[i], counts);
        // Receptions keep the order of the frames given, which later fixes their seq numbers and
        // their order in the time rule.
        for (const ArchiveReception& reception : frames[i].receptions) receptions_.push_back({&stored, &reception});
    }
    // Order matters: new frames are timed before ids and records, because a record is appended
    // with its time; frames are inserted before receptions refer to them; stored frames are
    // retimed only after InsertReceptions, since their receptions are read back from the table.
    TimeNewFrames();
    AllocateIds();
    InsertNewFrames();
    AppendRecords();
    InsertReceptions(counts);
    RetimeStoredFrames();
    WriteMovedTimes();
}

void PostgresArchive::AddPass::FindStored(std::span<const std::int64_t> hashes) {
    PostgresArray distinct(pg_type::kInt8);
    // The set drops repeated hashes, so each is sent once.
    for (const std::int64_t hash : std::set<std::int64_t>(hashes.begin(), hashes.end())) distinct.Add(hash);
    const PostgresResult rows = archive_.Run(
        "SELECT id, hash, probe, bytes, time_ms, record FROM frames WHERE hash = ANY($1)",
        PostgresParams().Array(distinct));
    for (int row = 0; row < rows.Rows(); ++row) {
        StoredFrame& stored = stored_.emplace_back();
        stored.id = rows.Int64(row, 0);
        stored.hash = rows.Int64(row, 1);
        stored.probe = rows.Int64(row, 2);
        const auto bytes = rows.Bytes(row, 3);
        stored.storedBytes.assign(bytes.begin(), bytes.end());
        // The view stays valid because storedBytes lives in the deque element, which never moves.
        stored.bytes = stored.storedBytes;
        stored.timeMs = rows.IsNull(row, 4) ? kNoArchiveTime : rows.Int64(row, 4);
        stored.record = rows.IsNull(row, 5) ? -1 : rows.Int64(row, 5);
        byHash_[stored.hash].push_back(&stored);
    }
}

PostgresArchive::AddPass::StoredFrame& PostgresArchive::AddPass::Match(const ArchiveFrame& frame, std::int64_t hash,
                                                                      AddCounts& counts) {
    // operator[] makes an empty list for a hash not stored; a new frame is added to it below, so a
    // second copy later in the same batch matches that frame.
    std::vector<StoredFrame*>& sameHash = byHash_[hash];
    for (StoredFrame* stored : sameHash) {
        // Matching is by bytes, not by hash alone: two frames with equal hashes but different
        // bytes stay distinct frames.
        if (std::equal(stored->bytes.begin(), stored->bytes.end(), frame.bytes.begin(), frame.bytes.end())) {
            if (counts.newFrameFlags != nullptr) counts.newFrameFlags->push_back(false);
            ++counts.knownFrames;
            return *stored;
        }
    }
    // The lowest probe not yet taken by a frame of this hash: with probes 0 and 1 taken, the new
    // frame gets 2.
    std::int64_t probe = 0;
    while (std::any_of(sameHash.begin(), sameHash.end(), [probe](const StoredFrame* stored) {
        return stored->probe == probe;
    })) {
        ++probe;
    }

    StoredFrame& added = stored_.emplace_back();
    added.hash = hash;
    added.probe = probe;
    added.bytes = frame.bytes;
    added.isNew = true;
    added.source = &frame;
    // Only decoded frames take a record number, in the order they are first met in the batch.
    if (frame.decoded) {
        added.record = nextRecord_++;
        ++counts.newRecords;
    }
    sameHash.push_back(&added);
    newFrames_.push_back(&added);
    // When the caller asks for flags, there is one per frame given, true where it was new, in the
    // order given.
    if (counts.newFrameFlags != nullptr) counts.newFrameFlags->push_back(true);
    ++counts.newFrames;
    return added;
}

void PostgresArchive::AddPass::AllocateIds() {
    if (newFrames_.empty()) return;
    // One reservation covers all new frames, numbered in the order first met: three new frames and
    // a reservation starting at 101 get 101, 102 and 103.
    std::int64_t id = archive_.ReserveNumbers("frames", "id", static_cast<std::int64_t>(newFrames_.size()));
    for (StoredFrame* frame : newFrames_) frame->id = id++;
}

void PostgresArchive::AddPass::TimeNewFrames() {
    // Stations are told apart by name here; the stored ones by number.
    std::unordered_map<std::string_view, std::int64_t> stationNumbers;
    std::unordered_map<StoredFrame*, std::vector<ReceptionTime>> byFrame;
    // The order counts every reception of the batch, stored frames' too, so each keeps its place
    // in the batch.
    std::int64_t order = 0;
    for (const Reception& reception : receptions_) {
        ++order;
        if (!reception.frame->isNew) continue;
        // A station gets the next small number the first time its name is met; the number only
        // tells stations apart inside RecordTimeOf.
        const auto station =
            stationNumbers.try_emplace(reception.reception->station, static_cast<std::int64_t>(stationNumbers.size()));
        byFrame[reception.frame].push_back({reception.reception->timeMs, station.first->second, order});
    }
    // A new frame given without receptions gets whatever RecordTimeOf makes of an empty list.
    for (StoredFrame* frame : newFrames_) frame->timeMs = RecordTimeOf(byFrame[frame]);
}

void PostgresArchive::AddPass::RetimeStoredFrames() {
    std::unordered_map<std::int64_t, StoredFrame*> byId;
    PostgresArray ids(pg_type::kInt8);
    for (const Reception& reception : receptions_) {
        StoredFrame* frame = reception.frame;
        // Each stored frame that got a reception in this batch is read once; byId drops the
        // repeats.
        if (!frame->isNew && byId.emplace(frame->id, frame).second) ids.Add(frame->id);
    }
    if (ids.Size() == 0) return;
    // Runs after InsertReceptions, so the rows hold what this batch just inserted alongside what
    // earlier adds left.
    const PostgresResult rows = archive_.Run("SELECT frame, time_ms, station, seq FROM receptions WHERE frame = ANY($1)",
                                             PostgresParams().Array(ids));
    std::unordered_map<std::int64_t, std::vector<ReceptionTime>> receptions;
    for (int row = 0; row < rows.Rows(); ++row) {
        // Here a station is its stored number and the order is the reception's seq, which follows
        // the order receptions were added in.
        receptions[rows.Int64(row, 0)].push_back({rows.Int64(row, 1), rows.Int64(row, 2), rows.Int64(row, 3)});
    }
    for (const auto& [id, frame] : byId) {
        const std::int64_t timeMs = RecordTimeOf(receptions[id]);
        // Frames whose time did not change are left out of the rewrite.
        if (timeMs == frame->timeMs) continue;
        frame->timeMs = timeMs;
        frame->timeMoved = true;
    }
}

// A stored frame whose time moved: its time and its record's.
void PostgresArchive::AddPass::WriteMovedTimes() {
    PostgresArray ids(pg_type::kInt8);
    PostgresArray times(pg_type::kInt8);
    // Moved records are grouped by block, so each block is loaded and written once.
    std::map<std::int64_t, std::vector<const StoredFrame*>> recordsByBlock;
    for (const StoredFrame& stored : stored_) {
        if (!stored.timeMoved) continue;
        ids.Add(stored.id);
        times.Add(stored.timeMs);
        if (stored.record >= 0) recordsByBlock[stored.record / RecordBlock::kCapacity].push_back(&stored);
    }
    if (ids.Size() == 0) return;
    // One statement updates every moved frame from the paired id and time arrays.
    archive_.Run("UPDATE frames SET time_ms = u.time_ms FROM unnest($1, $2) AS u(id, time_ms) WHERE frames.id = u.id",
                 PostgresParams().Array(ids).Array(times));
    PostgresArray stagedRecords(pg_type::kInt8), stagedTimes(pg_type::kInt8);
    for (const auto& [number, records] : recordsByBlock) {
        // The tail is held in memory and partly staged, so its times are set there instead of
        // being loaded from the server.
        const bool isTail = number == tail_.Number();
        // Other blocks are loaded without values, as only their times change.
        RecordBlock loaded = isTail ? RecordBlock() : archive_.LoadBlock(number, false);
        RecordBlock& block = isTail ? tail_ : loaded;
        for (const StoredFrame* stored : records) {
            const auto slot = static_cast<std::size_t>(stored->record % RecordBlock::kCapacity);
            // A slot at or past the block's count means the frame names a record the block lacks.
            if (slot >= block.Count()) throw DamagedFailure("record block " + std::to_string(number) + " is damaged");
            block.SetTime(slot, stored->timeMs);
            // Tail records below stagedCount_ already exist as staged rows, whose times are
            // updated here; later ones are staged with the new time at the end of Add.
            if (isTail && slot < stagedCount_) {
                stagedRecords.Add(stored->record);
                stagedTimes.Add(stored->timeMs);
            }
        }
        // A block with its own row has that row rewritten; the tail's times go out with its
        // staging.
        if (!isTail) archive_.WriteBlockTimes(block);
    }
    archive_.SetStagedTimes(stagedRecords, stagedTimes);
}

void PostgresArchive::AddPass::InsertNewFrames() {
    if (newFrames_.empty()) return;
    PostgresCopyRows rows;
    for (const StoredFrame* frame : newFrames_) {
        // Seven fields per row, in the column order of the COPY below; telemetry is stored as 0 or
        // 1, and a missing time or record as NULL.
        rows.Row(7).Int64(frame->id).Int64(frame->hash).Int64(frame->probe).Bytes(frame->bytes);
        rows.Int64(frame->source->telemetry ? 1 : 0);
        frame->timeMs == kNoArchiveTime ? rows.Null() : rows.Int64(frame->timeMs);
        frame->record < 0 ? rows.Null() : rows.Int64(frame->record);
    }
    // Binary COPY sends all the batch's new frames in one stream instead of one insert each.
    archive_.Copy("COPY frames (id, hash, probe, bytes, telemetry, time_ms, record) FROM STDIN (FORMAT binary)", rows);
}

void PostgresArchive::AddPass::AppendRecords() {
    for (const StoredFrame* frame : newFrames_) {
        // Frames without a record were not decoded and add nothing to the blocks.
        if (frame->record < 0) continue;
        tail_.Append(frame->timeMs, frame->id, frame->source->values);
        // A full tail is written as a row with its channel values and a fresh, empty block
        // follows; records appended after that are staged at the end of Add.
        if (tail_.IsFull()) {
            archive_.WriteBlock(tail_);
            // There are staged rows to clear only when some of the block's records had been staged
            // before it filled.
            if (stagedCount_ > 0) archive_.ClearStaged(tail_.Number());
            tail_ = RecordBlock(tail_.Number() + 1);
            stagedCount_ = 0;
        }
    }
}

// The station names' numbers by the names given, each stored where it is
// new, as text the server takes (StorableText): a name is never what stops
// an add or a sync.
PostgresArchive::AddPass::StationIds PostgresArchive::AddPass::StoreStations() {
    std::map<std::string_view, std::string> storedNames;
    std::set<std::string_view> unique;
    for (const Reception& reception : receptions_) {
        const std::string& given = reception.reception->station;
        // Each given name is converted once; different given names can come out as the same stored
        // text.
        if (storedNames.count(given) == 0) storedNames.emplace(given, StorableText(given));
    }
    PostgresArray names(pg_type::kText);
    for (const auto& [given, stored] : storedNames) {
        // Drops such repeats, so the array names each stored text once.
        if (unique.insert(stored).second) names.Add(stored);
    }
    // ON CONFLICT leaves stations already there alone; the SELECT after it reads the ids of old
    // and new names alike.
    archive_.Run("INSERT INTO stations (name) SELECT unnest($1) ON CONFLICT (name) DO NOTHING",
                 PostgresParams().Array(names));
    const PostgresResult rows =
        archive_.Run("SELECT id, name FROM stations WHERE name = ANY($1)", PostgresParams().Array(names));
    std::map<std::string, std::int64_t, std::less<>> storedIds;
    for (int row = 0; row < rows.Rows(); ++row) storedIds[rows.Text(row, 1)] = rows.Int64(row, 0);
    StationIds ids;
    for (const auto& [given, stored] : storedNames) {
        // Each given name maps to the id of its stored text; a name found nowhere is left out, and
        // InsertReceptions then fails the add.
        if (const auto found = storedIds.find(stored); found != storedIds.end()) ids[std::string(given)] = found->second;
    }
    return ids;
}

// The origins' numbers by the names given, each stored where it is new, as
// the stations are.
PostgresArchive::AddPass::OriginIds PostgresArchive::AddPass::StoreOrigins() {
    std::map<std::pair<std::int64_t, std::string_view>, std::string> storedNames;
    for (const Reception& reception : receptions_) {
        const std::pair<std::int64_t, std::string_view> given{static_cast<std::int64_t>(reception.reception->origin),
                                                              reception.reception->originName};
        if (storedNames.count(given) == 0) storedNames.emplace(given, StorableText(given.second));
    }
    std::set<std::pair<std::int64_t, std::string_view>> unique;
    PostgresArray kinds(pg_type::kInt8), names(pg_type::kText);
    for (const auto& [given, stored] : storedNames) {
        // An origin is its kind together with its name: one name under two kinds is two origins.
        if (!unique.insert({given.first, stored}).second) continue;
        kinds.Add(given.first);
        names.Add(stored);
    }
    // The same two arrays serve the insert and the lookup, so both see the same pairs.
    const PostgresParams params = PostgresParams().Array(kinds).Array(names);
    archive_.Run("INSERT INTO origins (kind, name) SELECT * FROM unnest($1, $2) ON CONFLICT (kind, name) DO NOTHING",
                 params);
    // Joined on both columns, so each id read back belongs to its own kind and name.
    const PostgresResult rows = archive_.Run(
        "SELECT o.id, o.kind, o.name FROM origins o JOIN unnest($1, $2) AS u(kind, name)"
        " ON o.kind = u.kind AND o.name = u.name",
        params);
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> storedIds;
    for (int row = 0; row < rows.Rows(); ++row) storedIds[{rows.Int64(row, 1), rows.Text(row, 2)}] = rows.Int64(row, 0);
    OriginIds ids;
    for (const auto& [given, stored] : storedNames) {
        if (const auto found = storedIds.find({given.first, stored}); found != storedIds.end()) {
            ids[{given.first, std::string(given.second)}] = found->second;
        }
    }
    return ids;
}

void PostgresArchive::AddPass::InsertReceptions(AddCounts& counts) {
    if (receptions_.empty()) return;
    const StationIds stationIds = StoreStations();
    const OriginIds originIds = StoreOrigins();

    // In the order given; the numbers of those already there stay unused.
    std::int64_t seq = archive_.ReserveNumbers("receptions", "seq", static_cast<std::int64_t>(receptions_.size()));
    // A new frame's receptions cannot be there yet: they are copied, once
    // each; a stored frame's are inserted where missing.
    PostgresCopyRows newRows;
    PostgresArray seqs(pg_type::kInt8), frameIds(pg_type::kInt8), stations(pg_type::kInt8), times(pg_type::kInt8),
        origins(pg_type::kInt8);
    // With 4 receptions reserved from 200, they take 200 to 203 in order, whether each is inserted
    // or skipped.
    for (const Reception& reception : receptions_) {
        const ArchiveReception& given = *reception.reception;
        const auto station = stationIds.find(given.station);
        const auto origin = originIds.find(std::pair<std::int64_t, std::string>{
            static_cast<std::int64_t>(given.origin), given.originName});
        // Both maps were filled from these same receptions just before; a missing entry means the
        // stored text did not come back.
        if (station == stationIds.end() || origin == originIds.end()) {
            throw PostgresFailure{"a station or origin was not stored"};
        }
        StoredFrame& frame = *reception.frame;
        const std::int64_t frameId = frame.id;
        if (frame.isNew) {
            const std::pair<std::int64_t, std::int64_t> key{station->second, given.timeMs};
            // The key matches the table's unique frame, station and time by station number, so a
            // new frame given the same station and time twice gets one row.
            if (std::find(frame.copied.begin(), frame.copied.end(), key) == frame.copied.end()) {
                frame.copied.push_back(key);
                // Five fields per row, in the column order of the COPY.
                newRows.Row(5).Int64(seq).Int64(frameId).Int64(station->second).Int64(given.timeMs).Int64(origin->second);
            }
        } else {
            seqs.Add(seq);
            frameIds.Add(frameId);
            stations.Add(station->second);
            times.Add(given.timeMs);
            origins.Add(origin->second);
        }
        ++seq;
    }
    if (newRows.Rows() > 0) {
        // Counts the rows the server took in.
        counts.newReceptions +=
            archive_.Copy("COPY receptions (seq, frame, station, time_ms, origin) FROM STDIN (FORMAT binary)", newRows);
    }
    // A stored frame may already hold a reception; the conflict clause skips it without failing
    // the add.
    if (seqs.Size() > 0) {
        const PostgresResult inserted = archive_.Run(
            "INSERT INTO receptions (seq, frame, station, time_ms, origin) SELECT * FROM unnest($1, $2, $3, $4, $5)"
            " ON CONFLICT (frame, station, time_ms) DO NOTHING",
            PostgresParams().Array(seqs).Array(frameIds).Array(stations).Array(times).Array(origins));
        // Only rows actually inserted are counted, so skipped receptions add nothing.
        counts.newReceptions += inserted.AffectedRows();
    }
}

PostgresArchive::PostgresArchive(pg_conn* connection, std::string password)
    : connection_(connection), password_(std::move(password)) {
    // A null connection leaves the object empty for Open to reject.
    if (connection_ == nullptr) return;
    // With no password given, the one libpq used is taken, so Clean scrubs it as well.
    if (password_.empty()) password_ = Value(PQpass(connection_), "");
    std::string port = Value(PQport(connection_), "5432");
    // The default port is left out of the name and any other added: database db on host h at port
    // 6543 gives "PostgreSQL archive db on h port 6543".
    name_ = "PostgreSQL archive " + Value(PQdb(connection_), "?") + " on " + Value(PQhost(connection_), "localhost") +
            (port == "5432" ? "" : " port " + port);
}

PostgresArchive::~PostgresArchive() {
    // The cancel object is freed before the connection it was made from is closed.
    if (cancel_ != nullptr) PQfreeCancel(cancel_);
    PQfinish(connection_);
}

void PostgresArchive::StopWaiting() {
    // Read by every later Add, which then sets a short lock_timeout.
    stopWaiting_ = true;
    // A statement waiting for another station's lock ends now; an add begun
    // later waits no longer than lock_timeout.
    char failure[256];
    // Asks the server to cancel the statement now running; the failure text written to the buffer
    // is not used.
    if (cancel_ != nullptr) PQcancel(cancel_, failure, sizeof failure);
}

std::unique_ptr<PostgresArchive> PostgresArchive::Open(const std::string& uri, ArchiveResult& result,
                                                       const std::string& givenPassword, ArchiveUse use,
                                                       const ArchiveNotice& notice) {
    std::string password;
    // The password in the address is found first, so messages can be scrubbed of it, and an
    // address libpq cannot read is refused before any connection.
    if (!AddressPassword(uri, password)) {
        result = ArchiveResult::Failed(
            "Cannot open a PostgreSQL archive: the address is neither a PostgreSQL URI nor a connection string");
        return nullptr;
    }
    // A host that does not answer is given up after a while, not after the
    // system's minutes; the address may set its own time. A later keyword
    // wins over the address's own: a password given apart is used.
    if (!givenPassword.empty()) password = givenPassword;
    // A null keyword ends the list, so without a password given only connect_timeout and dbname
    // are passed; dbname carries the whole address, expanded by libpq because of the 1 below.
    const char* const keywords[] = {"connect_timeout", "dbname", givenPassword.empty() ? nullptr : "password", nullptr};
    const char* const values[] = {"15", uri.c_str(), givenPassword.empty() ? nullptr : givenPassword.c_str(), nullptr};
    std::unique_ptr<PostgresArchive> archive(
        new (std::nothrow) PostgresArchive(PQconnectdbParams(keywords, values, 1), password));
    // A failed allocation of either the object or the connection is told as out of memory.
    if (archive == nullptr || archive->connection_ == nullptr) {
        result = ArchiveResult::Failed("Cannot open a PostgreSQL archive: out of memory");
        return nullptr;
    }
    if (PQstatus(archive->connection_) != CONNECTION_OK) {
        // A server that wanted a password is told apart as NeedsPassword; any other failed
        // connection is Unreachable.
        result = ArchiveResult::Failed(PQconnectionNeedsPassword(archive->connection_) != 0 ? ArchiveFault::NeedsPassword
                                                                                              : ArchiveFault::Unreachable,
                                       archive->ConnectError());
        return nullptr;
    }
    // Server notices are discarded instead of going to libpq's default processor, which prints
    // them.
    PQsetNoticeProcessor(archive->connection_, [](void*, const char*) {}, nullptr);
    // Made once while connected, for StopWaiting to use from another thread.
    archive->cancel_ = PQgetCancel(archive->connection_);
    result = archive->PrepareTables(use, notice);
    // A failed preparation destroys the archive, and with it the connection.
    if (!result.Ok()) return nullptr;
    return archive;
}

std::string PostgresArchive::ConnectError() const {
    const std::string server = "Cannot open the PostgreSQL archive " + Value(PQdb(connection_), "?") + " on " +
                               Value(PQhost(connection_), "localhost") + " port " + Value(PQport(connection_), "5432") +
                               " as user " + Value(PQuser(connection_), "?");
    if (PQconnectionNeedsPassword(connection_)) {
        return server + ": the server asks for a password and none was given (put it in ~/.pgpass or PGPASSWORD)";
    }
    // libpq's message is put on one line and scrubbed of the password.
    return server + ": " + Clean(PQerrorMessage(connection_));
}

std::string PostgresArchive::Clean(const std::string& words) const { return Replaced(OneLine(words), password_); }

ArchiveResult PostgresArchive::PrepareTables(ArchiveUse use, const ArchiveNotice& notice) {
    std::string refusal;
    ArchiveFault fault = ArchiveFault::NotAnArchive;
    ArchiveResult result = Guarded([&] {
        Run("BEGIN");
        // The transaction-scoped advisory lock lasts until COMMIT or ROLLBACK, so a second process
        // opening at once waits, then finds the tables the first made.
        Run("SELECT pg_advisory_xact_lock($1)", PostgresParams().Int64(kCreateTablesLock));
        // to_regclass gives NULL instead of an error where the table is missing; archive_schema
        // marks the database as an archive.
        if (Run("SELECT to_regclass('archive_schema') IS NOT NULL").Bool(0, 0)) {
            std::int64_t version = Run("SELECT coalesce(max(version), 0) FROM archive_schema").Int64(0, 0);
            // A newer archive is refused for reading as well as for writing.
            if (version > kArchiveSchemaVersion) {
                fault = ArchiveFault::NewerVersion;
                refusal = name_ + " was written by a newer version of this program (archive version " +
                          std::to_string(version) + "; this one knows up to " +
                          std::to_string(kArchiveSchemaVersion) + ")";
            } else if (version < kArchiveSchemaVersion && use == ArchiveUse::Write) {
                // Under the lock: of two processes upgrading at once, the
                // second finds the tables upgraded when it gets it.
                if (notice) notice(ArchiveUpgradeWords(name_.substr(name_.find("archive ") + 8), version));
                Migrate(version, notice);
                version = kArchiveSchemaVersion;
            }
            // An older archive opened to read keeps its own version, which LoadBlock uses to read
            // its values in their older form.
            version_ = version;
        } else if (Run("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema()").Int64(0, 0) >
                   0) {
            // Any other table in the current schema means the database holds something else, and
            // nothing is created over it.
            refusal = name_ + " is not a Pelorin archive";
        } else if (use == ArchiveUse::Read) {
            fault = ArchiveFault::Missing;
            refusal = "no archive in " + name_ + " (the database holds no tables yet)";
        } else {
            // An empty schema opened to write gets fresh tables.
            CreateTables();
            version_ = kArchiveSchemaVersion;
        }
        // A refusal changed nothing, but the rollback still ends the transaction and releases the
        // lock.
        Run(refusal.empty() ? "COMMIT" : "ROLLBACK");
    });
    if (!result.Ok()) return result;
    // Statement failures were already returned above; here a refusal and its fault become the
    // result.
    return refusal.empty() ? ArchiveResult{} : ArchiveResult::Failed(fault, refusal);
}

void PostgresArchive::CreateTables() {
    for (const std::string& statement : PostgresCreateStatements()) Run(statement);
    // The tables of version 1, then every step: a new archive is the same as
    // one brought up to date.
    Run("INSERT INTO archive_schema (version) VALUES (1)");
    std::random_device random;
    // Each key joins two draws of random_device into 64 bits; the two keys are the archive's frame
    // hash keys.
    const auto key = [&random] { return static_cast<std::uint64_t>(random()) << 32 | random(); };
    Run("INSERT INTO archive_state (id, next_record, hash_key0, hash_key1) VALUES (1, 0, $1, $2)",
        PostgresParams().Int64(Signed(key())).Int64(Signed(key())));
    // Applies every step after version 1 within the same transaction that created the tables.
    Migrate(1);
}

void PostgresArchive::Migrate(std::int64_t fromVersion, const ArchiveNotice& notice) {
    PostgresMigrationTarget target([this](const std::string& sql, const PostgresParams& params,
                                          PostgresResult* rows) -> std::string {
        // Each statement's failure is caught and returned as text, as the target's callback
        // expects; an empty message is given a general one.
        try {
            PostgresResult result = Run(sql, params);
            if (rows != nullptr) *rows = std::move(result);
            return {};
        } catch (const PostgresFailure& failure) {
            return failure.words.empty() ? "cannot upgrade the archive" : failure.words;
        }
    });
    if (auto result = MigrateArchive(target, fromVersion, notice); !result.Ok()) {
        // Rethrown so that Guarded rolls back the whole transaction; the message adds the version
        // the archive stays at.
        throw PostgresFailure{result.error + "; it stays at version " + std::to_string(fromVersion), result.fault};
    }
}

PostgresResult PostgresArchive::Run(const std::string& sql) { return Run(sql, PostgresParams()); }

PostgresResult PostgresArchive::Run(const std::string& sql, const PostgresParams& params) {
    const std::vector<const char*> values = params.Values();
    const std::vector<int> lengths = params.Lengths();
    const std::vector<int> formats = params.Formats();
    // The final argument asks libpq for results in binary format.
    PostgresResult result(PQexecParams(connection_, sql.c_str(), params.Count(), params.Types(), values.data(),
                                       lengths.data(), formats.data(), 1));
    if (!result.Ok()) {
        const std::string words = result.Error();
        // An empty result message falls back to the connection's error; the SQLSTATE chooses the
        // fault.
        throw PostgresFailure{words.empty() ? std::string(PQerrorMessage(connection_)) : words,
                              PostgresFault(result.SqlState())};
    }
    return result;
}

template <typename Body>
ArchiveResult PostgresArchive::Guarded(Body&& body) {
    std::string failure;
    ArchiveFault fault = ArchiveFault::Other;
    try {
        body();
        return {};
    } catch (const PostgresFailure& thrown) {
        failure = thrown.words;
        fault = thrown.fault;
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    } catch (const std::exception& thrown) {
        failure = thrown.what();
    }
    // An open or failed transaction is rolled back so the connection is idle for the next call;
    // with the connection lost there is nothing to roll back.
    if (PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) != PQTRANS_IDLE) {
        PQclear(PQexec(connection_, "ROLLBACK"));
    }
    // A server gone away is told as such whatever the statement said.
    if (PQstatus(connection_) != CONNECTION_OK) fault = ArchiveFault::Unreachable;
    // Every failure is prefixed with the archive's name and scrubbed of the password.
    return ArchiveResult::Failed(fault, name_ + ": " + Clean(failure));
}

ArchiveResult PostgresArchive::GuardedBody(const std::function<void()>& body) { return Guarded(body); }

ArchiveResult PostgresArchive::Add(std::span<const ArchiveFrame> frames, AddCounts& counts) {
    // Counts are gathered apart and added to the caller's only when the add commits; the flag list
    // is the caller's own.
    AddCounts made;
    made.newFrameFlags = counts.newFrameFlags;
    ArchiveResult result = Guarded([&] {
        Run("BEGIN");
        // A batch's thousands of hashes look to the planner like a reason to
        // read the whole table of frames, on every add: it grew quadratic.
        // Every lookup of an add has its index.
        Run("SET LOCAL enable_seqscan = off");
        // After StopWaiting, any lock wait in this add gives up after 100 ms.
        if (stopWaiting_) Run("SET LOCAL lock_timeout = 100");
        // AddPass first takes the archive_state row lock, which makes writers from all stations
        // take turns.
        AddPass(*this).Add(frames, made);
        Run("COMMIT");
    });
    if (result.Ok()) counts += made;
    return result;
}

std::int64_t PostgresArchive::Copy(const std::string& sql, const PostgresCopyRows& rows) {
    const PostgresResult started(PQexec(connection_, sql.c_str()));
    // The server must answer by entering COPY IN; any other answer is the statement's failure.
    if (!started.CopiesIn()) throw PostgresFailure{started.Error(), PostgresFault(started.SqlState())};
    const std::string data = rows.Finished();
    // Data goes in 1 MiB pieces: 2.5 MiB of rows are sent as 1, 1 and 0.5 MiB, and sending stops
    // at the first piece that fails.
    constexpr std::size_t kPiece = 1 << 20;
    bool sent = true;
    for (std::size_t at = 0; sent && at < data.size(); at += kPiece) {
        sent = PQputCopyData(connection_, data.data() + at, static_cast<int>(std::min(kPiece, data.size() - at))) == 1;
    }
    // A failed send ends the copy with an error message, so the server discards it; the end is
    // sent either way.
    sent = PQputCopyEnd(connection_, sent ? nullptr : "the rows could not be sent") == 1 && sent;
    // The COPY's own result, after which any further results are drained so the connection is
    // ready for the next statement.
    PostgresResult ended(PQgetResult(connection_));
    while (PGresult* more = PQgetResult(connection_)) PQclear(more);
    if (!sent || !ended.Ok()) {
        const std::string words = ended.Error();
        throw PostgresFailure{ended.Ok() || words.empty() ? std::string(PQerrorMessage(connection_)) : words,
                              PostgresFault(ended.SqlState())};
    }
    // The server's count of rows copied.
    return ended.AffectedRows();
}

std::int64_t PostgresArchive::ReserveNumbers(const std::string& table, const std::string& column, std::int64_t count) {
    // One call for the whole batch; the archive's lock keeps other writers
    // from taking numbers in between, so the numbers follow the adds' order.
    const PostgresResult last = Run(
        "SELECT setval(pg_get_serial_sequence($1, $2), nextval(pg_get_serial_sequence($1, $2)) + $3 - 1)",
        PostgresParams().Text(table).Text(column).Int64(count));
    // setval moves the sequence to the range's last number and the first is count - 1 below it:
    // nextval 51 and count 10 set the sequence to 60 and return 51.
    return last.Int64(0, 0) - count + 1;
}

void PostgresArchive::ThrowDamaged(const std::string& words) { throw DamagedFailure(words); }

RecordBlock PostgresArchive::LoadBlock(std::int64_t number, bool withValues) {
    const std::string damaged = "record block " + std::to_string(number) + " is damaged";
    RecordBlock block(number);
    const PostgresResult row =
        Run("SELECT times, frames FROM record_blocks WHERE block = $1", PostgresParams().Int64(number));
    // No block row means the block's records are staged rows; a block with none of either is
    // damaged.
    if (row.Rows() == 0) {
        block = LoadStagedRecords(number * RecordBlock::kCapacity, (number + 1) * RecordBlock::kCapacity, number);
        if (block.Count() == 0) throw DamagedFailure(damaged);
        return block;
    }
    // More than one row, or times that do not load, is damaged as well.
    if (row.Rows() != 1 || !block.LoadTimes(row.Bytes(0, 0), row.Bytes(0, 1))) throw DamagedFailure(damaged);
    // Callers that change only times skip the channel values.
    if (!withValues) return block;
    PostgresArray keys(pg_type::kInt8);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) keys.Add(ChannelBlockKey(channel, number));
    const PostgresResult values =
        Run("SELECT key, vals FROM channel_blocks WHERE key = ANY($1)", PostgresParams().Array(keys));
    // Exactly one values row per channel is expected.
    if (values.Rows() != static_cast<int>(kChannelCount)) throw DamagedFailure(damaged);
    for (int i = 0; i < values.Rows(); ++i) {
        // The channel is read back from the key's bits above 40; one past the channel count is
        // damaged.
        const auto channel = static_cast<std::size_t>(values.Int64(i, 0) >> 40);
        // Values are read in the form the archive's version uses.
        if (channel >= kChannelCount ||
            !block.LoadValues(channel, values.Bytes(i, 1), RecordBlock::ValuesFormOf(version_))) {
            throw DamagedFailure(damaged);
        }
    }
    return block;
}

const RecordBlock& PostgresArchive::CachedBlock(BlockCache& cache, std::int64_t number) {
    constexpr std::size_t kBlocksKept = 8;
    const auto found = cache.find(number);
    if (found != cache.end()) return found->second;
    // At most eight blocks are kept; when full the cache is emptied instead of dropping one, so a
    // reference returned earlier is no longer valid.
    if (cache.size() >= kBlocksKept) cache.clear();
    return cache.emplace(number, LoadBlock(number, true)).first->second;
}

void PostgresArchive::WriteBlockTimes(const RecordBlock& block) {
    // Inserts or replaces the block's row: count, time bounds, and the times and frame ids as
    // blobs.
    Run("INSERT INTO record_blocks (block, count, min_time, max_time, times, frames) VALUES ($1, $2, $3, $4, $5, $6)"
        " ON CONFLICT (block) DO UPDATE SET count = EXCLUDED.count, min_time = EXCLUDED.min_time,"
        " max_time = EXCLUDED.max_time, times = EXCLUDED.times, frames = EXCLUDED.frames",
        PostgresParams()
            .Int64(block.Number())
            .Int64(static_cast<std::int64_t>(block.Count()))
            .Int64(block.MinTime())
            .Int64(block.MaxTime())
            .Bytes(block.TimesBlob())
            .Bytes(block.FrameIdsBlob()));
}

void PostgresArchive::SetRecordTimes(const std::map<std::int64_t, std::int64_t>& timeByRecord) {
    std::map<std::int64_t, RecordBlock> blocks;
    // The last block's records are staged rows: their times go there.
    std::set<std::int64_t> stagedBlocks;
    PostgresArray stagedRecords(pg_type::kInt8), stagedTimes(pg_type::kInt8);
    for (const auto& [record, timeMs] : timeByRecord) {
        const std::int64_t number = record / RecordBlock::kCapacity;
        auto found = blocks.find(number);
        if (found == blocks.end()) {
            // Checked once per block, before loading: a block without a row is staged, and its
            // changed times go to the staged rows instead of a block row.
            if (!HasBlockRow(number)) stagedBlocks.insert(number);
            found = blocks.emplace(number, LoadBlock(number, false)).first;
        }
        const auto slot = static_cast<std::size_t>(record % RecordBlock::kCapacity);
        if (slot >= found->second.Count()) throw DamagedFailure("record " + std::to_string(record) + " is missing");
        found->second.SetTime(slot, timeMs);
        if (stagedBlocks.count(number) != 0) {
            stagedRecords.Add(record);
            stagedTimes.Add(timeMs);
        }
    }
    // Blocks that have a row are rewritten once each, after all their slots are set.
    for (const auto& [number, block] : blocks) {
        if (stagedBlocks.count(number) == 0) WriteBlockTimes(block);
    }
    SetStagedTimes(stagedRecords, stagedTimes);
}

bool PostgresArchive::HasBlockRow(std::int64_t number) {
    return Run("SELECT 1 FROM record_blocks WHERE block = $1", PostgresParams().Int64(number)).Rows() == 1;
}

void PostgresArchive::WriteBlock(const RecordBlock& block) {
    // Times and frames first, then one row per channel; existing rows are replaced, so writing a
    // block twice still leaves one copy.
    WriteBlockTimes(block);
    PostgresArray keys(pg_type::kInt8), values(pg_type::kBytea);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        keys.Add(ChannelBlockKey(channel, block.Number()));
        values.Add(std::span<const std::uint8_t>(block.ValuesBlob(channel)));
    }
    Run("INSERT INTO channel_blocks (key, vals) SELECT * FROM unnest($1, $2)"
        " ON CONFLICT (key) DO UPDATE SET vals = EXCLUDED.vals",
        PostgresParams().Array(keys).Array(values));
}

}  // namespace pelorin
