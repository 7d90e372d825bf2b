#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "output/RecordSelection.h"
#include "telemetry/LimitExcursions.h"
#include "telemetry/RecordStore.h"

namespace pelorin {

// One excursion for a reader, no line end:
// "red Battery 1 Volt: records 12 to 30, 2026-04-21 10:30:00 to 2026-04-21 10:32:10,
//  worst 5.80 V at record 20 (red: below 6 V)"
// the worst value as its value box shows it.
std::string ExcursionText(const LimitExcursion& excursion, const LimitSet& limits, char decimalSeparator);

// One excursion as a JSON object and line, LF included:
// {"channel": 6, "name": "Battery 1 Volt", "colour": "red", "side": "low",
//  "first_record": 12, "last_record": 30, "first_timestamp": "...",
//  "last_timestamp": "...", "first_time_utc": "2026-04-21T10:30:00Z" (null
//  without a whole stamp), "last_time_utc": ..., "worst": 5.8,
//  "worst_record": 20, "bound": "red: below 6 V"}; "side" is "low", "high" or "state".
void AppendExcursionJsonLine(std::string& out, const LimitExcursion& excursion, const LimitSet& limits);

// A JSON line of AppendJsonLine with the limit state of each of its values
// added at its end: ..., "limits": ["green", "red", null, ...]}, null for a
// channel that has no limits.
void AppendJsonLineWithLimits(std::string& out, std::int64_t position, const TelemetryRecord& record,
                              std::span<const std::size_t> channels, const LimitSet& limits);

// The table CSV's header and rows with a column beside each value's:
// "Battery 1 Volt limit", holding "green", "yellow" or "red", and nothing
// for a channel that has no limits.
void AppendTableCsvHeaderWithLimits(std::string& out, std::span<const std::size_t> channels);
void AppendTableCsvRowWithLimits(std::string& out, std::int64_t position, const TelemetryRecord& record,
                                 std::span<const std::size_t> channels, const LimitSet& limits);

// SelectedJsonLines and SelectedTableCsvText with the limit states.
std::string SelectedJsonLinesWithLimits(const RecordStore& store, const RecordSelection& selection,
                                        const LimitSet& limits);
std::string SelectedTableCsvTextWithLimits(const RecordStore& store, const RecordSelection& selection,
                                           const LimitSet& limits);

}  // namespace pelorin
