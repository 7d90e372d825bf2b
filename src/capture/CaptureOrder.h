#pragma once

#include <string>
#include <vector>

namespace pelorin {

// The paths in ascending order without regard to case (ASCII letters);
// paths that differ in case alone keep their given order.
std::vector<std::string> SortCapturePaths(std::vector<std::string> paths);

}  // namespace pelorin
