#pragma once

#include <functional>
#include <iosfwd>

#include "app/DecodeOptions.h"
#include "telemetry/FileResult.h"
#include "telemetry/RecordStore.h"

namespace pelorin {

// Exit status of the tool.
enum ExitStatus : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// Draws the --plot chart of a store; none in a build without the window's libraries.
using PlotWriter =
    std::function<FileResult(const RecordStore&, const DecodeOptions&, char decimalSeparator, std::ostream& err)>;

// Loads the captures of the options into one store and writes the outputs
// asked for, or the load's summary. Errors go to `err`, one line each.
int RunDecodeCommand(const DecodeOptions& options, char decimalSeparator, std::ostream& out, std::ostream& err,
                     const PlotWriter& plotWriter = {});

}  // namespace pelorin
