#pragma once

#include <string_view>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// The kind of failure of a PostgreSQL error code (SQLSTATE, five
// characters); Other for those no caller tells apart.
ArchiveFault PostgresFault(std::string_view sqlState);

}  // namespace pelorin
