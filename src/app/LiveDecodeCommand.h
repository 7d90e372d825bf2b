#pragma once

#include <iosfwd>

#include "app/OutputPlan.h"

namespace pelorin {

// Decodes live from the TNC named by --listen until SIGINT or SIGTERM, the
// outputs those of the plan:
// records to --jsonl as they come, every frame to --record-to, telemetry
// frames to --packet-log. Tells each change of the link's state on `err`,
// and the summary at the end. Exit status 0, or 1 when an output failed.
int RunLiveDecodeCommand(const OutputPlan& plan, std::ostream& err);

}  // namespace pelorin
