#include "telemetry/RecordStore.h"

namespace pelorin {

RecordStore::RecordStore() : entries_(kCapacity) {}

TelemetryRecord* RecordStore::Append() {
    if (IsFull()) {
        return nullptr;
    }
    ++count_;
    return &entries_[count_ - 1];
}

const TelemetryRecord& RecordStore::At(std::int32_t position) const {
    return entries_.at(static_cast<std::size_t>(position - 1));
}

}  // namespace pelorin
