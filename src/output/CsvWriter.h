#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "telemetry/RecordStore.h"

namespace pelorin {

// The CSV export: a line of the 63 units, then one line per record with
// every value in the form "0.00"; every cell is followed by ";" and every
// line by CR LF. There is no time stamp column.
std::string CsvText(const RecordStore& store, char decimalSeparator);

// The pieces of the export, for one written as its records come: the line
// of the units and a record's line, of every channel or of the channels
// given, in their order.
void AppendCsvHeader(std::string& csv);
void AppendCsvHeader(std::string& csv, std::span<const std::size_t> channels);
void AppendCsvLine(std::string& csv, const TelemetryRecord& record, char decimalSeparator);
void AppendCsvLine(std::string& csv, const TelemetryRecord& record, std::span<const std::size_t> channels,
                   char decimalSeparator);

}  // namespace pelorin
