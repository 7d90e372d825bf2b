#pragma once

#include <initializer_list>
#include <memory>

#include "telemetry/RecordStore.h"

namespace pelorin::test {

// A store holding the records, in their order.
std::unique_ptr<RecordStore> StoreOf(std::initializer_list<TelemetryRecord> records);

// A record of a pass with values of every kind the outputs write: large,
// fractional, negative, tiny, and a polarity of bits 101.
TelemetryRecord SampleRecord();

}  // namespace pelorin::test
