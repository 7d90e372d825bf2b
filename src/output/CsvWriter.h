#pragma once

#include <string>

#include "telemetry/RecordStore.h"

namespace pelorin {

// The CSV export: a line of the 63 units, then one line per record with
// every value in the form "0.00"; every cell is followed by ";" and every
// line by CR LF. There is no time stamp column.
std::string CsvText(const RecordStore& store, char decimalSeparator);

}  // namespace pelorin
