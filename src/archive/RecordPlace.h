#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// Where a record is in the blocks, and its time: what a read of records
// sorts before it reads their values.
struct RecordPlace {
    std::int64_t timeMs;
    std::int64_t record;
};

// Ascending time, records without a time last; equal times in the order
// the records came.
void SortRecordPlaces(std::vector<RecordPlace>& places);

// The record's stations, "; " between, each once in the order given;
// unnamed ones are left out.
void JoinStations(const std::vector<std::string>& names, ArchivedRecord& record);

}  // namespace pelorin
