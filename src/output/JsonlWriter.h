#pragma once

#include <cstdint>
#include <string>

#include "telemetry/RecordStore.h"

namespace pelorin {

// One JSON object per record and line:
// {"record": N, "timestamp": "...", "values": [63 numbers]}, the numbers in
// the shortest form that reads back as the same double. Time stamp bytes
// are taken as Latin-1.
std::string JsonLines(const RecordStore& store);

// The line of one record, LF included, appended to `out`.
void AppendJsonLine(std::string& out, std::int64_t position, const TelemetryRecord& record);

}  // namespace pelorin
