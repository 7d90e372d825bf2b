#pragma once

#include <iosfwd>

#include "app/OutputPlan.h"

namespace pelorin {

// Runs the options' archive command (--archive-add, --from-archive,
// --passes, --archive-sync); errors go to `err`, one line each.
int RunArchiveCommand(const OutputPlan& plan, char decimalSeparator, std::ostream& out, std::ostream& err,
                      const PlotWriter& plotWriter = {});

}  // namespace pelorin
