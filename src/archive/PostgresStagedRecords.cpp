// The PostgreSQL archive's staged records: the last, unfilled block's
// records, a row each (version 3), so that a frame added alone writes its
// own row and WAL, not its whole block again.
#include <libpq-fe.h>

#include <limits>

#include "archive/PostgresArchive.h"
#include "archive/PostgresParams.h"
#include "archive/PostgresResult.h"

namespace pelorin {

// Reads the staged rows with record numbers in [first, end) into one block. A negative number
// takes the block from the first row's record: record 2032 with kCapacity 1016 gives block 2. Each
// row must then be exactly the block's next record. A gap, a duplicate or a first record that is
// not at a block's start throws as damage.
RecordBlock PostgresArchive::LoadStagedRecords(std::int64_t first, std::int64_t end, std::int64_t number) {
    RecordBlock block(number);
    // An archive before version 3, read as it is, has none.
    if (version_ < 3) return block;
    const PostgresResult rows = Run(
        "SELECT record, frame, time_ms, vals FROM staged_records WHERE record >= $1 AND record < $2 ORDER BY record",
        PostgresParams().Int64(first).Int64(end));
    // One buffer, reused for every row's decoded values.
    std::array<double, kChannelCount> record{};
    for (int row = 0; row < rows.Rows(); ++row) {
        if (row == 0 && number < 0) block = RecordBlock(rows.Int64(row, 0) / RecordBlock::kCapacity);
        if (rows.Int64(row, 0) != block.NextRecord() || !RecordBlock::DecodeRecordValues(rows.Bytes(row, 3), record)) {
            ThrowDamaged("the staged record " + std::to_string(rows.Int64(row, 0)) + " is damaged");
        }
        // The columns are record 0, frame 1, time 2 and values 3; Append takes the time before the
        // frame.
        block.Append(rows.Int64(row, 2), rows.Int64(row, 1), record);
    }
    return block;
}

RecordBlock PostgresArchive::LoadStagedTail() {
    // Reads the whole table with the block number left open. With no rows the block keeps number
    // -1, which is returned as an empty block 0.
    RecordBlock block = LoadStagedRecords(0, std::numeric_limits<std::int64_t>::max(), -1);
    return block.Number() < 0 ? RecordBlock() : block;
}

// Writes the block's records from fromSlot on as new rows in one statement, built from four
// parallel arrays that unnest pairs by position. Slot 5 of block 3 becomes record 3 * 1016 + 5 =
// 3053.
void PostgresArchive::StageRecords(const RecordBlock& block, std::size_t fromSlot) {
    if (fromSlot >= block.Count()) return;
    PostgresArray records(pg_type::kInt8), frames(pg_type::kInt8), times(pg_type::kInt8), values(pg_type::kBytea);
    for (std::size_t slot = fromSlot; slot < block.Count(); ++slot) {
        records.Add(block.Number() * RecordBlock::kCapacity + static_cast<std::int64_t>(slot));
        frames.Add(block.FrameIds()[slot]);
        times.Add(block.TimesMs()[slot]);
        values.Add(std::span<const std::uint8_t>(block.RecordValuesBlob(slot)));
    }
    Run("INSERT INTO staged_records (record, frame, time_ms, vals) SELECT * FROM unnest($1, $2, $3, $4)",
        PostgresParams().Array(records).Array(frames).Array(times).Array(values));
}

void PostgresArchive::SetStagedTimes(const PostgresArray& records, const PostgresArray& times) {
    // An empty batch sends no statement.
    if (records.Size() == 0) return;
    // records and times are paired by position, so they must have the same length and order.
    Run("UPDATE staged_records SET time_ms = u.time_ms FROM unnest($1, $2) AS u(record, time_ms)"
        " WHERE staged_records.record = u.record",
        PostgresParams().Array(records).Array(times));
}

// A block's records are [number * 1016, (number + 1) * 1016): block 2 clears records 2032 to 3047.
void PostgresArchive::ClearStaged(std::int64_t number) {
    Run("DELETE FROM staged_records WHERE record >= $1 AND record < $2",
        PostgresParams().Int64(number * RecordBlock::kCapacity).Int64((number + 1) * RecordBlock::kCapacity));
}

void PostgresArchive::DropBlock(std::int64_t number) {
    // Builds one key per channel for the block, so that a single ANY statement deletes them all.
    PostgresArray keys(pg_type::kInt8);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) keys.Add(ChannelBlockKey(channel, number));
    Run("DELETE FROM record_blocks WHERE block = $1", PostgresParams().Int64(number));
    Run("DELETE FROM channel_blocks WHERE key = ANY($1)", PostgresParams().Array(keys));
}

}  // namespace pelorin
