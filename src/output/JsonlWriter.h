#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "telemetry/RecordStore.h"

namespace pelorin {

// One JSON object per record and line:
// {"record": N, "timestamp": "...", "values": [63 numbers],
//  "time_utc": "2026-04-21T10:30:00Z", "source": "pass1.kss"}, the numbers
// as AppendJsonNumber writes them, "time_utc" null
// when the record has no whole stamp. Time stamp bytes are taken as
// Latin-1, the source's as UTF-8.
std::string JsonLines(const RecordStore& store);

// A number of every JSON output: the text of the table CSV's numbers, 15
// significant digits without the double's noise ("7.414847188", not
// "7.4148471879999995"); null for a value that is not finite.
void AppendJsonNumber(std::string& out, double value);

// The line of one record, LF included, appended to `out`.
void AppendJsonLine(std::string& out, std::int64_t position, const TelemetryRecord& record);

// The same with the values of the given channels only, in that order.
void AppendJsonLine(std::string& out, std::int64_t position, const TelemetryRecord& record,
                    std::span<const std::size_t> channels);

}  // namespace pelorin
