// The PostgreSQL archive's reads: a channel, the records' times and
// stations, the records and frames of a time range, and the frames after a
// sync's cursor; blocks and staged records in one snapshot where both are read.
#include <libpq-fe.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "archive/PostgresArchive.h"
#include "archive/PostgresParams.h"
#include "archive/PostgresResult.h"

namespace pelorin {

ArchiveResult PostgresArchive::ScanBlocks(TimeRange range, const std::string& sql, const PostgresParams& params,
                                          const ChannelChunk& chunk, std::size_t channel) {
    // A channel of kChannelCount or above means times only: the values column is neither decoded
    // nor passed, so chunk gets an empty values vector.
    const bool timesOnly = channel >= kChannelCount;
    return GuardedBody([&] {
        // The blocks and the staged records in one snapshot.
        Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        const PostgresResult rows = Run(sql, params);
        std::vector<std::int64_t> times, inRangeTimes;
        std::vector<double> values, inRangeValues;
        // A block is picked when its min and max overlap the range, so not every slot in it need
        // be inside. emit keeps only the slots in range, calls chunk only when one is left, and
        // reuses its vectors across blocks.
        const auto emit = [&] {
            inRangeTimes.clear();
            inRangeValues.clear();
            for (std::size_t slot = 0; slot < times.size(); ++slot) {
                if (!range.Contains(times[slot])) continue;
                inRangeTimes.push_back(times[slot]);
                if (!timesOnly) inRangeValues.push_back(values[slot]);
            }
            if (!inRangeTimes.empty()) chunk(inRangeTimes, inRangeValues);
        };
        for (int row = 0; row < rows.Rows(); ++row) {
            // The scan ends as damaged when a block's times or values fail to decode, or when its
            // value count differs from its time count. The form of the values follows the table
            // version found at open.
            if (!RecordBlock::DecodeInt64s(rows.Bytes(row, 1), times) ||
                (!timesOnly && (!RecordBlock::DecodeValues(rows.Bytes(row, 2), RecordBlock::ValuesFormOf(version_), values) ||
                                values.size() != times.size()))) {
                ThrowDamaged("record block " + std::to_string(rows.Int64(row, 0)) + " is damaged");
            }
            emit();
        }
        // Read before COMMIT so the staged tail comes from the same snapshot as the blocks.
        const RecordBlock staged = LoadStagedTail();
        Run("COMMIT");
        times.assign(staged.TimesMs().begin(), staged.TimesMs().end());
        // Skipped for times only, where channel is not a valid index.
        if (!timesOnly) values.assign(staged.Values(channel).begin(), staged.Values(channel).end());
        emit();
    });
}

ArchiveResult PostgresArchive::ScanChannel(std::size_t channel, TimeRange range, const ChannelChunk& chunk) {
    if (channel >= kChannelCount) {
        // The channel is reported one-based, so channel 0 is named as channel 1.
        return ArchiveResult::Failed(name_ + ": there is no channel " + std::to_string(channel + 1));
    }
    // channel_blocks rows are keyed by ChannelBlockKey(channel, 0) plus the block number. A block
    // with times 150 to 300 is selected for the range 100 to 200 because it overlaps it.
    return ScanBlocks(range,
                      "SELECT b.block, b.times, c.vals FROM record_blocks b JOIN channel_blocks c"
                      " ON c.key = $3 + b.block WHERE b.max_time >= $1 AND b.min_time <= $2",
                      PostgresParams().Int64(range.fromMs).Int64(range.toMs).Int64(ChannelBlockKey(channel, 0)),
                      chunk, channel);
}

ArchiveResult PostgresArchive::ScanRecordTimes(TimeRange range, const ChannelChunk& chunk) {
    return ScanBlocks(range, "SELECT block, times FROM record_blocks WHERE max_time >= $1 AND min_time <= $2",
                      PostgresParams().Int64(range.fromMs).Int64(range.toMs), chunk, kChannelCount);
}

ArchiveResult PostgresArchive::ScanRecordStations(TimeRange range, const RecordStation& visit) {
    // Through a cursor, a batch at a time: a mission has millions of
    // receptions, each row with its station's and origin's names, which
    // whole would be held in memory at once.
    constexpr int kReceptionsPerFetch = 1024;
    return GuardedBody([&] {
        Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        Run("DECLARE record_stations BINARY NO SCROLL CURSOR FOR"
            " SELECT f.time_ms, s.name, o.kind, o.name FROM frames f JOIN receptions r ON r.frame = f.id"
            " JOIN stations s ON s.id = r.station JOIN origins o ON o.id = r.origin"
            " WHERE f.record IS NOT NULL AND f.time_ms BETWEEN $1 AND $2",
            PostgresParams().Int64(range.fromMs).Int64(range.toMs));
        // Batches are fetched until one comes back empty. Only frames with a record are visited,
        // once per reception, so a record received by three stations is visited three times.
        for (;;) {
            const PostgresResult rows = Run("FETCH " + std::to_string(kReceptionsPerFetch) + " FROM record_stations");
            if (rows.Rows() == 0) break;
            for (int row = 0; row < rows.Rows(); ++row) {
                // The origin kind is stored as a number and cast back to ReceptionOrigin.
                visit(rows.Int64(row, 0), rows.Text(row, 1), static_cast<ReceptionOrigin>(rows.Int64(row, 2)),
                      rows.Text(row, 3));
            }
        }
        Run("COMMIT");
    });
}

ArchiveResult PostgresArchive::ReadFrames(TimeRange range, const RangeFrame& visit) {
    return GuardedBody([&] {
        // Ordered by frame time and then id, so each frame's receptions are adjacent; frames with
        // a null time never match BETWEEN.
        const PostgresResult rows = Run(
            "SELECT f.id, f.bytes, f.telemetry, f.record IS NOT NULL, r.time_ms, s.name, o.kind, o.name, f.time_ms"
            " FROM frames f JOIN receptions r ON r.frame = f.id JOIN stations s ON s.id = r.station"
            " JOIN origins o ON o.id = r.origin WHERE f.time_ms BETWEEN $1 AND $2"
            " ORDER BY f.time_ms, f.id, r.time_ms, r.seq",
            PostgresParams().Int64(range.fromMs).Int64(range.toMs));
        ArchiveFrame frame;
        std::int64_t frameId = -1;
        for (int row = 0; row < rows.Rows(); ++row) {
            // A new frame id first hands out the finished previous frame; a false answer from
            // visit ends the read.
            if (rows.Int64(row, 0) != frameId) {
                if (frameId >= 0 && !visit(frame)) return;
                frameId = rows.Int64(row, 0);
                const auto bytes = rows.Bytes(row, 1);
                // Reset so the previous frame's receptions do not carry over.
                frame = {};
                frame.bytes.assign(bytes.begin(), bytes.end());
                frame.telemetry = rows.Int64(row, 2) != 0;
                frame.decoded = rows.Bool(row, 3);
                frame.timeMs = rows.Int64(row, 8);
            }
            frame.receptions.push_back({rows.Int64(row, 4), rows.Text(row, 5),
                                        static_cast<ReceptionOrigin>(rows.Int64(row, 6)), rows.Text(row, 7)});
        }
        // The last frame has no following row to flush it.
        if (frameId >= 0) visit(frame);
    });
}

ArchiveResult PostgresArchive::ReadRecords(TimeRange range, const std::function<bool(const ArchivedRecord&)>& visit) {
    constexpr int kRecordsPerFetch = 1024;
    BlockCache blocks;
    return GuardedBody([&] {
        Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        // Whole-mission reads also take the records without a time, sorted after the timed ones.
        Run("DECLARE archived_records BINARY NO SCROLL CURSOR FOR"
            " SELECT id, record, time_ms FROM frames WHERE record IS NOT NULL"
            " AND (time_ms BETWEEN $1 AND $2 OR ($3 AND time_ms IS NULL)) ORDER BY time_ms NULLS LAST, record",
            PostgresParams().Int64(range.fromMs).Int64(range.toMs).Bool(range.IsWhole()));
        bool going = true;
        while (going) {
            const PostgresResult records =
                Run("FETCH " + std::to_string(kRecordsPerFetch) + " FROM archived_records");
            if (records.Rows() == 0) break;
            PostgresArray frameIds(pg_type::kInt8);
            // One query fetches the stations of the whole batch instead of one query per record.
            for (int row = 0; row < records.Rows(); ++row) frameIds.Add(records.Int64(row, 0));
            const PostgresResult receivers = Run(
                "SELECT r.frame, s.name FROM receptions r JOIN stations s ON s.id = r.station"
                " WHERE r.frame = ANY($1) ORDER BY r.frame, r.seq",
                PostgresParams().Array(frameIds));
            std::unordered_map<std::int64_t, std::vector<std::string>> stations;
            for (int row = 0; row < receivers.Rows(); ++row) {
                std::vector<std::string>& names = stations[receivers.Int64(row, 0)];
                std::string name = receivers.Text(row, 1);
                // Empty names are dropped. A station that received a frame more than once is
                // listed once, in the order of its first reception.
                if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
                    names.push_back(std::move(name));
                }
            }
            // A false answer from visit ends both loops; the transaction is still committed.
            for (int row = 0; row < records.Rows() && going; ++row) {
                const std::int64_t record = records.Int64(row, 1);
                // A record number splits into block and slot: record 2 * kCapacity + 5 is slot 5
                // of block 2. Blocks are cached for the call, so records in the same block load it
                // once.
                const RecordBlock& block = CachedBlock(blocks, record / RecordBlock::kCapacity);
                const auto slot = static_cast<std::size_t>(record % RecordBlock::kCapacity);
                // A slot beyond the block's count means the frame names a record that is not
                // stored.
                if (slot >= block.Count()) ThrowDamaged("record " + std::to_string(record) + " is missing");
                ArchivedRecord archived;
                archived.timeMs = records.IsNull(row, 2) ? kNoArchiveTime : records.Int64(row, 2);
                for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
                    archived.values[channel] = block.Values(channel)[slot];
                }
                for (const std::string& name : stations[records.Int64(row, 0)]) {
                    // Names are joined with "; " and counted in stationCount.
                    archived.stations += (archived.stationCount++ == 0 ? "" : "; ") + name;
                }
                going = visit(archived);
            }
        }
        Run("COMMIT");
    });
}

ArchiveResult PostgresArchive::ReadFramesAfter(std::int64_t& cursor, std::size_t limit, const SyncedFrame& visit) {
    BlockCache blocks;
    return GuardedBody([&] {
        Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        // LIMIT counts receptions, not frames. The limit is clamped to INT64_MAX so that a size_t
        // such as SIZE_MAX does not bind as a negative number.
        const PostgresResult rows = Run(
            "SELECT r.seq, r.frame, r.time_ms, s.name, o.kind, o.name, f.bytes, f.telemetry, f.record"
            " FROM receptions r JOIN stations s ON s.id = r.station JOIN origins o ON o.id = r.origin"
            " JOIN frames f ON f.id = r.frame WHERE r.seq > $1 ORDER BY r.seq LIMIT $2",
            PostgresParams().Int64(cursor).Int64(static_cast<std::int64_t>(
                std::min<std::size_t>(limit, static_cast<std::size_t>(INT64_MAX)))));
        std::vector<ArchiveFrame> frames;
        std::unordered_map<std::int64_t, std::size_t> frameIndex;
        // With no rows, the cursor stays where it was.
        std::int64_t last = cursor;
        for (int row = 0; row < rows.Rows(); ++row) {
            last = rows.Int64(row, 0);
            // try_emplace maps each frame id to its place in frames, so later receptions of that
            // frame in the batch join the same entry.
            const auto [found, isNew] = frameIndex.try_emplace(rows.Int64(row, 1), frames.size());
            if (isNew) {
                ArchiveFrame& frame = frames.emplace_back();
                const auto bytes = rows.Bytes(row, 6);
                frame.bytes.assign(bytes.begin(), bytes.end());
                frame.telemetry = rows.Int64(row, 7) != 0;
                // A frame without a record stays undecoded, with its values left at their
                // defaults.
                if (!rows.IsNull(row, 8)) {
                    const std::int64_t record = rows.Int64(row, 8);
                    const RecordBlock& block = CachedBlock(blocks, record / RecordBlock::kCapacity);
                    const auto slot = static_cast<std::size_t>(record % RecordBlock::kCapacity);
                    if (slot >= block.Count()) ThrowDamaged("record " + std::to_string(record) + " is missing");
                    frame.decoded = true;
                    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
                        frame.values[channel] = block.Values(channel)[slot];
                    }
                }
            }
            frames[found->second].receptions.push_back({rows.Int64(row, 2), rows.Text(row, 3),
                                                         static_cast<ReceptionOrigin>(rows.Int64(row, 4)),
                                                         rows.Text(row, 5)});
        }
        Run("COMMIT");
        // Frames are handed out after COMMIT, and then the cursor moves to the last position read.
        // A frame whose receptions run past the limit comes again in the next call, with the rest
        // of its receptions.
        for (const ArchiveFrame& frame : frames) visit(frame);
        cursor = last;
    });
}

}  // namespace pelorin
