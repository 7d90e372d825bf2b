#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/RecordBlock.h"
#include "archive/SqliteStatement.h"

struct sqlite3;

namespace pelorin {

// The records of the last, unfilled block of an SQLite archive, a row each
// in staged_records (version 3): a frame added alone writes its own row, not
// its whole block again. Once the block is full it is written whole and its
// rows are deleted. The calls give SQLite's result codes; the archive tells
// them.
class SqliteStagedRecords {
public:
    SqliteStagedRecords() = default;
    // SQLITE_OK; an error where the table is missing (an archive before
    // version 3, read as it is).
    int Prepare(sqlite3* database);
    bool Prepared() const { return prepared_; }
    void Reset();

    // The rows of block `number` appended to `block`, which holds none of
    // them yet. `damaged` where a row does not belong to the block or its
    // values do not fit.
    int Load(std::int64_t number, RecordBlock& block, bool& damaged);
    // Every staged row, as the block they are of (an empty block where
    // there are none): what a read adds to the blocks written whole.
    int LoadLast(RecordBlock& block, bool& damaged);
    // The block's records from `fromSlot` on, as new rows.
    int Append(const RecordBlock& block, std::size_t fromSlot);
    int SetTime(std::int64_t record, std::int64_t timeMs);
    // The rows of block `number`, once the block is written whole.
    int Clear(std::int64_t number);

private:
    // The rows load_ gives, appended to `block`; where `blockOfFirstRow`,
    // `block` is first made the block of the first row.
    int LoadRows(RecordBlock& block, bool& damaged, bool blockOfFirstRow);

    SqliteStatement load_;
    SqliteStatement insert_;
    SqliteStatement setTime_;
    SqliteStatement clear_;
    bool prepared_ = false;
};

}  // namespace pelorin
