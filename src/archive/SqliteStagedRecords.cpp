/*
 * Stores the records of an unfilled block as rows of staged_records. A record's number is its
 * block number times RecordBlock::kCapacity plus its slot, so block n owns the key range
 * [n·kCapacity, (n+1)·kCapacity). Prepare must run before the other calls. Load and LoadLast give
 * nothing when preparing failed, so an archive without the table reads as having no staged rows.
 * Each call resets its statement after stepping.
 */
#include "archive/SqliteStagedRecords.h"

#include <sqlite3.h>

#include <limits>

namespace pelorin {

int SqliteStagedRecords::Prepare(sqlite3* database) {
    const auto prepare = [database](SqliteStatement& statement, std::string_view sql) {
        statement = SqliteStatement(database, sql);
        return statement.PrepareResult();
    };
    int code = prepare(load_, "SELECT record, frame, time_ms, vals FROM staged_records "
                              "WHERE record >= $1 AND record < $2 ORDER BY record");
    if (code == SQLITE_OK) code = prepare(insert_, "INSERT INTO staged_records (record, frame, time_ms, vals) VALUES ($1, $2, $3, $4)");
    if (code == SQLITE_OK) code = prepare(setTime_, "UPDATE staged_records SET time_ms = $1 WHERE record = $2");
    if (code == SQLITE_OK) code = prepare(clear_, "DELETE FROM staged_records WHERE record >= $1 AND record < $2");
    // A single failing statement leaves the whole set unprepared, even where earlier statements
    // compiled.
    prepared_ = code == SQLITE_OK;
    return code;
}

void SqliteStagedRecords::Reset() {
    for (SqliteStatement* statement : {&load_, &insert_, &setTime_, &clear_}) statement->Reset();
}

int SqliteStagedRecords::Load(std::int64_t number, RecordBlock& block, bool& damaged) {
    damaged = false;
    if (!prepared_) return SQLITE_OK;
    load_.Reset();
    // With a capacity of 64, block 2 reads records 128 through 191.
    load_.Bind(1, number * RecordBlock::kCapacity).Bind(2, (number + 1) * RecordBlock::kCapacity);
    return LoadRows(block, damaged, false);
}

int SqliteStagedRecords::LoadLast(RecordBlock& block, bool& damaged) {
    damaged = false;
    block = RecordBlock();
    if (!prepared_) return SQLITE_OK;
    load_.Reset();
    // The range from 0 to the largest int64 takes every staged row; LoadRows then picks the block
    // from the first row.
    load_.Bind(1, 0).Bind(2, std::numeric_limits<std::int64_t>::max());
    return LoadRows(block, damaged, true);
}

int SqliteStagedRecords::LoadRows(RecordBlock& block, bool& damaged, bool blockOfFirstRow) {
    std::array<double, kChannelCount> record{};
    int step = SQLITE_ROW;
    while ((step = load_.Step()) == SQLITE_ROW) {
        const std::int64_t number = load_.Int64(0);
        // Were the capacity 64, a first row numbered 130 would make the block 2.
        if (blockOfFirstRow && block.Count() == 0) block = RecordBlock(number / RecordBlock::kCapacity);
        // Rows must follow on without a gap from the block's next record. A gap, a row of another
        // block, or values that fail to decode stop the load and mark it damaged.
        if (number != block.NextRecord() || !RecordBlock::DecodeRecordValues(load_.Blob(3), record)) {
            damaged = true;
            break;
        }
        block.Append(load_.Int64(2), load_.Int64(1), record);
    }
    load_.Reset();
    // Damage is not an SQLite error: it returns SQLITE_OK with `damaged` set. Only a step code
    // other than done is passed back.
    return damaged || step == SQLITE_DONE ? SQLITE_OK : step;
}

int SqliteStagedRecords::Append(const RecordBlock& block, std::size_t fromSlot) {
    for (std::size_t slot = fromSlot; slot < block.Count(); ++slot) {
        insert_.Reset();
        // The row key is the block's first record number plus the slot, the same numbering Load's
        // range expects.
        insert_.Bind(1, block.Number() * RecordBlock::kCapacity + static_cast<std::int64_t>(slot))
            .Bind(2, block.FrameIds()[slot])
            .Bind(3, block.TimesMs()[slot])
            .Bind(4, block.RecordValuesBlob(slot));
        const int step = insert_.Step();
        insert_.Reset();
        // A failed insert stops at that slot, and rows already inserted for earlier slots stay.
        if (step != SQLITE_DONE) return step;
    }
    return SQLITE_OK;
}

int SqliteStagedRecords::SetTime(std::int64_t record, std::int64_t timeMs) {
    setTime_.Reset();
    const int step = setTime_.Bind(1, timeMs).Bind(2, record).Step();
    setTime_.Reset();
    return step == SQLITE_DONE ? SQLITE_OK : step;
}

int SqliteStagedRecords::Clear(std::int64_t number) {
    clear_.Reset();
    // Deletes exactly the key range that Load reads for the same block number.
    const int step = clear_.Bind(1, number * RecordBlock::kCapacity).Bind(2, (number + 1) * RecordBlock::kCapacity).Step();
    clear_.Reset();
    return step == SQLITE_DONE ? SQLITE_OK : step;
}

}  // namespace pelorin
