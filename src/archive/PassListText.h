#pragma once

#include <string>

#include "archive/ArchiveQueries.h"

namespace pelorin {

// The header of the pass table.
inline constexpr std::string_view kPassTableHeader = "start                 end                   records  stations\n";

// One pass as a line of the table (UTC times, records, stations "; "
// between) or as one JSON object and line.
std::string PassTableLine(const PassSummary& pass);
std::string PassJsonLine(const PassSummary& pass);

}  // namespace pelorin
