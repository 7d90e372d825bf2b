// The SQLite archive's reads: a channel, the records' times and stations,
// the records and frames of a time range, and the frames after a sync's
// cursor; each over the blocks and then the staged records.
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include "archive/SqliteArchive.h"

namespace pelorin {

// A read over several statements sees one state of the archive: in
// write-ahead mode a read transaction is a snapshot, so a commit of another
// station's in between cannot pair a block's new times with its old values.
// Inside a transaction already (an add's), the reads are in that one.
class SqliteArchive::ReadSnapshot {
public:
    // A transaction is begun only where none is open and BEGIN succeeds; began_ records that, so
    // that only the one begun here is ended.
    explicit ReadSnapshot(sqlite3* database)
        : database_(database),
          began_(sqlite3_get_autocommit(database) != 0 &&
                 sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
    // A snapshot that only read has nothing to keep; where the COMMIT fails, a ROLLBACK still ends
    // the transaction.
    ~ReadSnapshot() {
        if (began_ && sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // Not copyable: two copies would each try to end the same transaction.
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    sqlite3* database_;
    bool began_;
};

ArchiveResult SqliteArchive::ScanChannel(std::size_t channel, TimeRange range, const ChannelChunk& chunk) {
    // The message numbers channels from 1, so channel 0 is called channel 1.
    if (channel >= kChannelCount) return ArchiveResult::Failed("no channel " + std::to_string(channel + 1));
    return ScanBlocks(range, channel, chunk);
}

ArchiveResult SqliteArchive::ScanRecordTimes(TimeRange range, const ChannelChunk& chunk) {
    // kChannelCount stands for no channel: ScanBlocks then loads no values and passes the times
    // alone, with an empty values vector.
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
        // Where every time lies in the range, the decoded vectors go out as they are, with no
        // copy; an empty block gives no call at all.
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
            // Values are kept only where a channel was read; for a times-only scan keptValues
            // stays empty.
            if (!values.empty()) keptValues.push_back(values[slot]);
        }
        if (!keptTimes.empty()) chunk(keptTimes, keptValues);
    };
    int step = SQLITE_ROW;
    while ((step = blocks.Step()) == SQLITE_ROW) {
        const std::int64_t number = blocks.Int64(0);
        // Blocks come in block order, each taken where its min and max times overlap the range;
        // its times are then filtered slot by slot in emit.
        if (!RecordBlock::DecodeInt64s(blocks.Blob(1), times)) {
            return Damaged("block " + std::to_string(number));
        }
        values.clear();
        if (channel < kChannelCount) {
            // loadBlockValues_ is a shared prepared statement, reset before binding and again
            // after reading, so it holds no read open between blocks.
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
    // The staged records, those not yet in a block row, come last; they are copied into the same
    // vectors so emit treats them like any block.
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
            // Only records timed within the range are kept, as (frame, time) pairs for look-up by
            // frame number.
            if (range.Contains(times[slot])) frameTimes.emplace_back(frames[slot], times[slot]);
        }
    }
    if (step != SQLITE_DONE) return Failed("cannot read");
    RecordBlock staged;
    if (auto result = LoadStagedTail(staged); !result.Ok()) return result;
    for (std::size_t slot = 0; slot < staged.Count(); ++slot) {
        if (range.Contains(staged.TimesMs()[slot])) frameTimes.emplace_back(staged.FrameIds()[slot], staged.TimesMs()[slot]);
    }
    // No record in the range: there are no receptions to visit.
    if (frameTimes.empty()) return {};
    // Records are numbered in the order their frames were added: mostly sorted already.
    if (!std::is_sorted(frameTimes.begin(), frameTimes.end())) std::sort(frameTimes.begin(), frameTimes.end());
    const std::int64_t lowest = frameTimes.front().first;
    const std::int64_t highest = frameTimes.back().first;
    // Where the records' frames are most of the frames between the lowest
    // and the highest, a table by frame number; else a search.
    std::vector<std::int64_t> timeByFrame;
    const std::uint64_t span = static_cast<std::uint64_t>(highest - lowest) + 1;
    // A table is used where the span is at most four times the records: 1000 records across frames
    // 5000..7999 give a span of 3000, under 4000, so a table of 3000 entries is built.
    if (span <= 4 * frameTimes.size()) {
        // kNoArchiveTime marks a frame number with no record in the range.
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
        // Pairing the frame with the smallest time makes lower_bound land on that frame's first
        // pair, if it has one.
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
        // A reception of a frame with no record in the range is skipped; frames between lowest and
        // highest can still be such.
        const auto time = TimeOfFrame(receptions.Int64(0));
        if (!time) continue;
        const auto station = stations.find(receptions.Int64(1));
        const auto origin = origins.find(receptions.Int64(2));
        // A station or origin number with no row behind it is taken as damage, and the visit stops
        // there.
        if (station == stations.end() || origin == origins.end()) {
            return Damaged("a reception without its station or origin");
        }
        // The record's time is given, not the reception's own time.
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
        // A new frame id ends the previous frame: it is handed to visit, and a false answer stops
        // the read without a failure.
        if (rows.Int64(0) != frameId) {
            if (frameId >= 0 && !visit(frame)) return {};
            frameId = rows.Int64(0);
            const auto bytes = rows.Blob(1);
            frame = {};
            frame.bytes.assign(bytes.begin(), bytes.end());
            frame.telemetry = rows.Int64(2) != 0;
            // A frame is decoded where it has a record.
            frame.decoded = !rows.IsNull(3);
            frame.timeMs = rows.Int64(8);
        }
        frame.receptions.push_back(
            {rows.Int64(4), rows.Text(5), static_cast<ReceptionOrigin>(rows.Int64(6)), rows.Text(7)});
    }
    if (step != SQLITE_DONE) return Failed("cannot read");
    // The last frame is handed over after the loop, since no new id follows it.
    if (frameId >= 0) visit(frame);
    return {};
}

ArchiveResult SqliteArchive::ReadRecords(TimeRange range, const std::function<bool(const ArchivedRecord&)>& visit) {
    const ReadSnapshot snapshot(database_);
    std::vector<RecordPlace> places;
    if (auto result = CollectRecordPlaces(range, places); !result.Ok()) return result;
    // Places come from the blocks and staged records first; after sorting, each place points at
    // its record's block and slot.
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
        // A record's number gives its block and slot: record 2 * kCapacity + 5 is slot 5 of block
        // 2.
        const RecordBlock* found = KeptBlock(place.record / RecordBlock::kCapacity, kept, kKeptBlocks, loaded);
        if (found == nullptr) return loaded;
        const RecordBlock& block = *found;
        const auto slot = static_cast<std::size_t>(place.record % RecordBlock::kCapacity);
        record.timeMs = place.timeMs;
        for (std::size_t channel = 0; channel < kChannelCount; ++channel) record.values[channel] = block.Values(channel)[slot];
        stations.Reset();
        // The record's frame gives the names of the stations that received it, in seq order, which
        // JoinStations puts into the record.
        stations.Bind(1, block.FrameIds()[slot]);
        std::vector<std::string> names;
        int step = SQLITE_ROW;
        while ((step = stations.Step()) == SQLITE_ROW) names.push_back(stations.Text(0));
        if (step != SQLITE_DONE) return Failed("cannot read");
        JoinStations(names, record);
        // A false answer from visit stops the read, still with success.
        if (!visit(record)) break;
    }
    return {};
}

ArchiveResult SqliteArchive::CollectRecordPlaces(TimeRange range, std::vector<RecordPlace>& places) {
    // Records without a time belong to the whole mission only.
    const bool whole = range.IsWhole();
    // For the whole mission every block is read, since blocks with records without a time need not
    // fit any min and max bound.
    SqliteStatement blocks(database_, whole ? "SELECT block, times FROM record_blocks ORDER BY block"
                                            : "SELECT block, times FROM record_blocks WHERE max_time >= $1 "
                                              "AND min_time <= $2 ORDER BY block");
    if (!whole) blocks.Bind(1, range.fromMs).Bind(2, range.toMs);
    std::vector<std::int64_t> times;
    const auto collect = [&](std::int64_t number) {
        for (std::size_t slot = 0; slot < times.size(); ++slot) {
            // A record is taken where its time is in the range, or, for the whole mission, where
            // it has no time.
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
    // The staged records take their block's number; with none staged, times is empty and nothing
    // is collected.
    collect(staged.Number());
    return {};
}

ArchiveResult SqliteArchive::ReadFramesAfter(std::int64_t& cursor, std::size_t limit, const SyncedFrame& visit) {
    const ReadSnapshot snapshot(database_);
    SqliteStatement receptions(database_,
                               "SELECT r.seq, r.frame, f.bytes, f.telemetry, f.record, s.name, r.time_ms, o.kind, o.name "
                               "FROM receptions r JOIN frames f ON f.id = r.frame JOIN stations s ON s.id = r.station "
                               "JOIN origins o ON o.id = r.origin WHERE r.seq > $1 ORDER BY r.seq LIMIT $2");
    // The limit counts receptions, not frames.
    receptions.Bind(1, cursor).Bind(2, static_cast<std::int64_t>(limit));
    std::vector<RecordBlock> kept;
    ArchiveFrame frame;
    std::int64_t frameId = -1;
    int step = SQLITE_ROW;
    while ((step = receptions.Step()) == SQLITE_ROW) {
        // Receptions come in seq order, so a frame's receptions are grouped only while they follow
        // one another; a frame whose receptions lie apart is visited once for each run, with that
        // run's receptions.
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
                // Values come from the record's block through StoredValues, with the four blocks
                // read last kept between frames.
                if (auto result = StoredValues(receptions.Int64(4), kept, frame.values); !result.Ok()) return result;
            }
        }
        frame.receptions.push_back({receptions.Int64(6), receptions.Text(5),
                                    static_cast<ReceptionOrigin>(receptions.Int64(7)), receptions.Text(8)});
        // The cursor moves to each reception as it is read, so the caller resumes after the last
        // one given.
        cursor = receptions.Int64(0);
    }
    if (step != SQLITE_DONE) return Failed("cannot read");
    if (frameId >= 0) visit(frame);
    return {};
}

const RecordBlock* SqliteArchive::KeptBlock(std::int64_t number, std::vector<RecordBlock>& kept, std::size_t most,
                                            ArchiveResult& result) {
    // The search is linear: kept holds at most `most` blocks.
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const RecordBlock& b) { return b.Number() == number; });
    if (found != kept.end()) return &*found;
    // When full, the block read earliest goes, before the new one is read.
    if (kept.size() == most) kept.erase(kept.begin());
    RecordBlock loaded;
    result = LoadBlock(number, true, loaded);
    if (!result.Ok()) return nullptr;
    kept.push_back(std::move(loaded));
    // The pointer stays good only until the next call that reads a block into `kept`, since erase
    // and push_back move its elements.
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
    // A slot beyond the block's records means the record a frame points at is not there, taken as
    // damage.
    if (slot >= found->Count()) return Damaged("record " + std::to_string(record) + " is missing");
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) values[channel] = found->Values(channel)[slot];
    return {};
}

}  // namespace pelorin
