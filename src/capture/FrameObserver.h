#pragma once

#include <string_view>

#include "capture/ReceivedFrame.h"
#include "telemetry/FrameBuffer.h"
#include "telemetry/TelemetryRecord.h"

namespace pelorin {

// A data frame as the dispatcher saw it, for one that keeps every frame (the
// mission archive): the frame, what the dispatcher made of it and the
// record it gave, if any.
struct ObservedFrame {
    // The frame from its command byte on, as the reader handed it.
    const ReceivedFrame& frame;
    std::string_view callSign;
    // The time stamp text in force for the frame.
    std::string_view timestamp;
    // The name of the file being read; empty for a live link.
    std::string_view fileName;
    bool telemetry = false;
    // The record the frame gave, or null where it gave none (too short, or
    // the store was full: the buffer still holds the frame's bytes then).
    const TelemetryRecord* record = nullptr;
    const FrameBuffer& buffer;
};

// Told of every data frame with an address after the dispatcher has counted,
// logged and decoded it.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    // True to be told of other stations' frames too, whole: the deframer then
    // keeps their bytes as it does a telemetry frame's.
    virtual bool WantsOtherStations() const = 0;
    virtual void OnDataFrame(const ObservedFrame& observed) = 0;
};

}  // namespace pelorin
