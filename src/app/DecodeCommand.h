#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/OutputPlan.h"

namespace pelorin {

// True when every capture can be opened for reading: a run whose capture
// cannot be opened writes nothing, its packet log included, unless
// --keep-going asks for it.
bool AllCapturesOpen(const std::vector<std::string>& captures);

// Loads the captures into one store and writes the plan's outputs, or the
// load's summary. Errors go to `err`, one line each.
int RunDecodeCommand(const OutputPlan& plan, char decimalSeparator, std::ostream& out, std::ostream& err,
                     const PlotWriter& plotWriter = {});

// Writes the plan's outputs from records that come from elsewhere than
// captures (the archive), in the order produced: with --stream as they
// come, else the first 10000 into a store as a load fills it, telling when
// more were left out.
int WriteOutputsOfRecords(const OutputPlan& plan, const RecordProducer& produce, char decimalSeparator,
                          std::ostream& out, std::ostream& err, const PlotWriter& plotWriter = {});

}  // namespace pelorin
