#pragma once

#include <iosfwd>

#include "app/OutputPlan.h"

namespace pelorin {

// Decodes live from the TNC named by --listen until SIGINT or SIGTERM, the
// outputs those of the plan:
// records to --jsonl as they come, every frame to --record-to, telemetry
// frames to --packet-log, and with --archive adds them to the archive (see
// LiveArchiver). Tells each change of the link's state and the archive's
// trouble on `err`, and the summary at the end. Exit status 0, or 1 when an
// output failed or frames of the pass were not archived.
int RunLiveDecodeCommand(const OutputPlan& plan, std::ostream& err);

}  // namespace pelorin
