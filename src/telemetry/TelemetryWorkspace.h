#pragma once

#include "telemetry/FrameBuffer.h"
#include "telemetry/FrameDump.h"
#include "telemetry/RecordStore.h"
#include "telemetry/SharedState.h"

namespace pelorin {

// Everything a load reads and writes; owned by the window or the tool and
// passed on to the readers.
struct TelemetryWorkspace {
    RecordStore Store;
    FrameBuffer Buffer;
    SharedState Shared;

    // A new load starts from nothing: no records, and no time stamp or dump
    // left over from the captures of the load before.
    void BeginNewLoad() {
        Store.Reset();
        Shared.FrameTimestamp.clear();
        Shared.FrameHexLine.clear();
        ClearDump(Shared);
    }
};

}  // namespace pelorin
