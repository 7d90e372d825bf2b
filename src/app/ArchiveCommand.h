#pragma once

#include <iosfwd>

#include "app/DecodeCommand.h"
#include "app/DecodeOptions.h"

namespace pelorin {

// Runs the options' archive command (--archive-add, --from-archive,
// --passes, --archive-sync); errors go to `err`, one line each.
int RunArchiveCommand(const DecodeOptions& options, char decimalSeparator, std::ostream& out, std::ostream& err,
                      const PlotWriter& plotWriter = {});

}  // namespace pelorin
