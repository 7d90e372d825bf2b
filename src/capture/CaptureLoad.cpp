/*
 * Runs one load. Each file gets a report, becomes the workspace's current input, and has its
 * frames handed by a reader to the dispatcher. Finish then delivers the held export frames.
 * Readers, dispatcher and decoder all share the one report_.
 */
#include "capture/CaptureLoad.h"

#include "capture/CaptureReaders.h"

namespace pelorin {

// Members are built in declaration order, so report_ and packetLog_ exist before decoder_ and
// dispatcher_ take references to them.
CaptureLoad::CaptureLoad(TelemetryWorkspace& workspace, std::string packetLogPath)
    : workspace_(workspace),
      packetLog_(std::move(packetLogPath)),
      decoder_(workspace, packetLog_, report_),
      dispatcher_(workspace, decoder_, report_) {
    dispatcher_.HoldExportsIn(&exports_);
}

void CaptureLoad::ReadFiles(const std::vector<std::string>& paths, const CaptureReader* reader,
                            const BeforeFile& beforeFile) {
    for (const std::string& path : paths) {
        if (beforeFile) {
            beforeFile(path);
        }
        ReadFile(path, reader);
    }
    Finish();
}

void CaptureLoad::ReadFile(const std::string& path, const CaptureReader* reader) {
    workspace_.Shared.CurrentInputPath = path;
    FileReport& file = report_.BeginFile(path);
    // A null reader means the file's content decides, with KISS as the fallback.
    const CaptureReader& chosen = reader != nullptr ? *reader : ReaderForFile(path);
    chosen.read(path, dispatcher_, file);
}

void CaptureLoad::ReadFrom(const std::string& name,
                           const std::function<void(FrameDispatcher&, FileReport&)>& read) {
    workspace_.Shared.CurrentInputPath = name;
    read(dispatcher_, report_.BeginFile(name));
}

void CaptureLoad::Finish() { exports_.Deliver(dispatcher_); }

}  // namespace pelorin
