#pragma once

#include "telemetry/FrameBuffer.h"
#include "telemetry/RecordStore.h"
#include "telemetry/SharedState.h"

namespace pelorin {

// Everything a load reads and writes; owned by the window or the tool and
// passed on to the readers.
struct TelemetryWorkspace {
    RecordStore Store;
    FrameBuffer Buffer;
    SharedState Shared;
};

}  // namespace pelorin
