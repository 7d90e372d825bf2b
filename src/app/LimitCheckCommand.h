#pragma once

#include <iosfwd>

#include "app/DecodeOptions.h"
#include "app/OutputPlan.h"
#include "telemetry/ChannelLimits.h"

namespace pelorin {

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
