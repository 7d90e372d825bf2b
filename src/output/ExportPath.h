#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// The export's path next to the capture: the file name's extension (after
// its last ".") replaced by `extension`, or `extension` appended to a name
// without one. Folders are left alone, and the capture itself is never
// named: an export that would take its path gets the extension appended.
std::string ExportFileName(std::string_view capturePath, std::string_view extension);

// The table CSV's proposed path next to the capture: "pass1.kss" gives
// "pass1-table.csv".
std::string TableExportFileName(std::string_view capturePath);

}  // namespace pelorin
