#include "telemetry/RecordStore.h"

namespace pelorin {

RecordStore::RecordStore() = default;

TelemetryRecord* RecordStore::Append() {
    if (IsFull()) {
        return nullptr;
    }
    ++count_;
    // Entries are made when first needed: a load of a few records, or of
    // none, does not pay for all 10000. Their room is taken once, so no
    // entry is ever moved; the system gives its pages as entries fill them.
    if (static_cast<std::size_t>(count_) > entries_.size()) {
        if (entries_.capacity() == 0) entries_.reserve(kCapacity);
        entries_.emplace_back();
    }
    return &entries_[static_cast<std::size_t>(count_ - 1)];
}

const TelemetryRecord& RecordStore::At(std::int32_t position) const {
    static const TelemetryRecord kNeverWritten;
    if (position < 1 || static_cast<std::size_t>(position) > entries_.size()) {
        return kNeverWritten;
    }
    return entries_[static_cast<std::size_t>(position - 1)];
}

}  // namespace pelorin
