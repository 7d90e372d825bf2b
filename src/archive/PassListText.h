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

// The texts of one row of the window's pass list: start and end as UTC time
// stamps, the duration ("12:05", "1:02:03"), the records, the stations and
// where the frames came from ("file pass.kss; export obs.json; live
// localhost:8001"), "; " between.
struct PassRowTexts {
    std::string start;
    std::string end;
    std::string duration;
    std::string records;
    std::string stations;
    std::string origins;
};
PassRowTexts PassRowTextsOf(const PassSummary& pass);

// The name exports of a load of passes are given, after the first pass's
// start: "pass-2026-04-21-103000".
std::string PassExportName(std::int64_t startMs);

}  // namespace pelorin
