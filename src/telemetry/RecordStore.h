#pragma once

#include <cstdint>
#include <vector>

#include "telemetry/TelemetryRecord.h"

namespace pelorin {

// Records of one load at the positions 1 to RecordCount().
class RecordStore {
public:
    static constexpr std::int32_t kCapacity = 10000;

    RecordStore();

    std::int32_t RecordCount() const { return count_; }
    bool IsFull() const { return count_ >= kCapacity; }

    // Sets the count to 0; the entries stay until an append overwrites them.
    void Reset() { count_ = 0; }

    // Raises the count and returns the entry at the new count for the caller
    // to fill in full, or nullptr when the store already holds kCapacity.
    TelemetryRecord* Append();

    // The entry at a position from 1 to kCapacity (also above the count). A
    // position outside reads as a record never written, as every position
    // of every core table does: out of range is never an error.
    const TelemetryRecord& At(std::int32_t position) const;

private:
    std::vector<TelemetryRecord> entries_;
    std::int32_t count_ = 0;
};

}  // namespace pelorin
