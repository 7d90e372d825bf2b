#pragma once

#include <iosfwd>
#include <optional>

#include "app/DecodeOptions.h"
#include "app/OutputPlan.h"
#include "telemetry/ChannelLimits.h"

namespace pelorin {

// The limits of the run: the --limits file, else the one looked up as the
// window looks it up. Nothing after telling on `err` why none were read: a
// run must not pass a capture as green against half of them or none.
std::optional<LimitSet> LoadRunLimits(const DecodeOptions& options, std::ostream& err);

// The limits of the run reduced to the --channels, when given.
LimitSet LimitsOfSelectedChannels(const LimitSet& limits, const DecodeOptions& options);

// --check-limits: checks the records produced against the plan's limits
// and prints each excursion (or writes them as JSON lines to --jsonl); the
// exit status of the worst.
int RunLimitCheck(const OutputPlan& plan, const RecordProducer& produce, char decimalSeparator, std::ostream& out,
                  std::ostream& err);

// --check-limits over the captures: every record, past the store's limit.
int RunCaptureLimitCheck(const OutputPlan& plan, char decimalSeparator, std::ostream& out, std::ostream& err);

// The exit status of the worst colour met.
int ExitStatusOfColour(LimitColour worst);

}  // namespace pelorin
