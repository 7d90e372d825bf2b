#pragma once

#include <iosfwd>

#include "app/DecodeOptions.h"

namespace pelorin {

// Exit status of the tool.
enum ExitStatus : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// Loads the captures of the options into one store and writes the outputs
// asked for, or the load's summary. Errors go to `err`, one line each.
int RunDecodeCommand(const DecodeOptions& options, char decimalSeparator, std::ostream& out, std::ostream& err);

}  // namespace pelorin
