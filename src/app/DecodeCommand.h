#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/DecodeOptions.h"
#include "telemetry/FileResult.h"
#include "telemetry/RecordStore.h"

namespace pelorin {

// Exit status of the tool.
// --check-limits: the worst colour met, when neither failure nor usage error.
enum ExitStatus : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitYellow = 3, kExitRed = 4 };

// Draws the --plot chart of a store; none in a build without the window's libraries.
using PlotWriter =
    std::function<FileResult(const RecordStore&, const DecodeOptions&, char decimalSeparator, std::ostream& err)>;

// True when every capture can be opened for reading: a run whose capture
// cannot be opened writes nothing, its packet log included, unless
// --keep-going asks for it.
bool AllCapturesOpen(const std::vector<std::string>& captures);

// Tells on `err` when an output is an input or another output (standard
// output included); true when it did, and the run must not go on.
bool TellOutputConflict(const DecodeOptions& options, std::ostream& err);

// Loads the captures of the options into one store and writes the outputs
// asked for, or the load's summary. Errors go to `err`, one line each.
int RunDecodeCommand(const DecodeOptions& options, char decimalSeparator, std::ostream& out, std::ostream& err,
                     const PlotWriter& plotWriter = {});

// Hands each record to the sink; false after a failure it has told.
using RecordProducer = std::function<bool(const std::function<void(const TelemetryRecord&)>& sink)>;

// Writes the outputs of the options from records that come from elsewhere
// than captures (the archive), in the order produced: with --stream as they
// come, else the first 10000 into a store as a load fills it, telling when
// more were left out.
int WriteOutputsOfRecords(const DecodeOptions& options, const RecordProducer& produce, char decimalSeparator,
                          std::ostream& out, std::ostream& err, const PlotWriter& plotWriter = {});

}  // namespace pelorin
