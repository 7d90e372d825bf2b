#pragma once

#include <functional>
#include <string>
#include <vector>

#include "capture/CaptureReader.h"
#include "capture/FrameDispatcher.h"
#include "capture/NetworkFrames.h"
#include "telemetry/FrameDecoder.h"
#include "telemetry/LoadReport.h"
#include "telemetry/PacketLog.h"
#include "telemetry/TelemetryWorkspace.h"

namespace pelorin {

// One load of one or several files into the workspace's store. The caller
// resets the store when the load begins; the packet log stays open for the
// load and is closed when the load ends. Frames of captures and server logs
// become records as they are read; those of network exports are held until
// Finish, so that duplicates merge and records come in time order across
// all the load's exports.
class CaptureLoad {
public:
    // Called before each file with its path, for the window to show it.
    using BeforeFile = std::function<void(const std::string& path)>;

    // An empty packet log path logs nothing.
    CaptureLoad(TelemetryWorkspace& workspace, std::string packetLogPath);

    // Reads the paths in the given order, each with `reader`, or with the
    // reader its content calls for when `reader` is null, and finishes.
    void ReadFiles(const std::vector<std::string>& paths, const CaptureReader* reader,
                   const BeforeFile& beforeFile = {});
    // The path becomes CurrentInputPath before it is read. Finish when the
    // last file has been read.
    void ReadFile(const std::string& path, const CaptureReader* reader);
    // Reads an input that is no file (archived passes) as one named `name`:
    // `read` hands its frames to the dispatcher, counted in the report given.
    // The name becomes CurrentInputPath, which exports are named after.
    void ReadFrom(const std::string& name, const std::function<void(FrameDispatcher&, FileReport&)>& read);
    // Hands the held frames of the exports read to the dispatcher, after
    // the records of the captures read.
    void Finish();

    const LoadReport& Report() const { return report_; }
    // The dispatcher every frame of this load goes through, for readers fed
    // from outside a file.
    FrameDispatcher& Dispatcher() { return dispatcher_; }

private:
    TelemetryWorkspace& workspace_;
    LoadReport report_;
    PacketLog packetLog_;
    FrameDecoder decoder_;
    NetworkFrames exports_;
    FrameDispatcher dispatcher_;
};

}  // namespace pelorin
