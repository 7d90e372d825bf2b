#include "telemetry/RecordStore.h"

#include <stdexcept>

namespace pelorin {

RecordStore::RecordStore() = default;

TelemetryRecord* RecordStore::Append() {
    if (IsFull()) {
        return nullptr;
    }
    ++count_;
    // Entries are made when first needed: a load of a few records, or of
    // none, does not pay for all 10000.
    if (static_cast<std::size_t>(count_) > entries_.size()) {
        entries_.emplace_back();
    }
    return &entries_[static_cast<std::size_t>(count_ - 1)];
}

const TelemetryRecord& RecordStore::At(std::int32_t position) const {
    if (position < 1 || position > kCapacity) {
        throw std::out_of_range("record position " + std::to_string(position));
    }
    const auto index = static_cast<std::size_t>(position - 1);
    if (index < entries_.size()) {
        return entries_[index];
    }
    static const TelemetryRecord kNeverWritten;
    return kNeverWritten;
}

}  // namespace pelorin
