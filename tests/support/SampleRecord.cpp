/*
 * Provides fixed test data: a store filled from a list of records, and one record with its first
 * fourteen values and index 31 set.
 */
#include "support/SampleRecord.h"

#include <algorithm>
#include <iterator>

namespace pelorin::test {

std::unique_ptr<RecordStore> StoreOf(std::initializer_list<TelemetryRecord> records) {
    auto store = std::make_unique<RecordStore>();
    // Each record is copied into the slot Append gives back, so the store keeps the list's order.
    for (const TelemetryRecord& record : records) *store->Append() = record;
    return store;
}

TelemetryRecord SampleRecord() {
    TelemetryRecord record;
    record.Timestamp = "2026-04-21 10:30:00";
    record.Source = "pass1.kss";
    const double values[] = {1776767400, 56254, 3, 1, 4, 195, 8.21, 0.1, 1.0 / 3, -0.03804, 1e-300, -5, 2.675, 7};
    // Fills Values[0] to Values[13] in order, leaving the rest as a fresh record holds them.
    std::copy(std::begin(values), std::end(values), record.Values.begin());
    record.Values[31] = 5;  // MTs Polarity: bits 101
    return record;
}

}  // namespace pelorin::test
