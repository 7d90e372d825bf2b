#pragma once

#include <string>

namespace pelorin {

// The text a user reads for a system error number: "disk full" for ENOSPC,
// the system's own words in English otherwise, whatever the locale: they
// stand inside English sentences. Made only where an error is shown.
std::string SystemErrorText(int code);

}  // namespace pelorin
