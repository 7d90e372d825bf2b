#include "capture/CaptureLoad.h"

#include "capture/KissFileReader.h"
#include "capture/ServerLogReader.h"

namespace pelorin {

CaptureLoad::CaptureLoad(TelemetryWorkspace& workspace, std::string packetLogPath)
    : workspace_(workspace),
      packetLog_(std::move(packetLogPath)),
      decoder_(workspace, packetLog_, report_),
      dispatcher_(workspace, decoder_, report_) {}

void CaptureLoad::ReadFiles(const std::vector<std::string>& paths, CaptureKind kind, const BeforeFile& beforeFile) {
    for (const std::string& path : paths) {
        if (beforeFile) {
            beforeFile(path);
        }
        ReadFile(path, kind);
    }
}

void CaptureLoad::ReadFile(const std::string& path, CaptureKind kind) {
    workspace_.Shared.CurrentInputPath = path;
    FileReport& file = report_.BeginFile(path);
    if (kind == CaptureKind::Kiss) {
        ReadKissFile(path, dispatcher_, file);
    } else {
        ReadServerLog(path, workspace_, decoder_, report_, file);
    }
}

}  // namespace pelorin
