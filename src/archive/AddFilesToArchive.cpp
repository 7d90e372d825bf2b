#include "archive/AddFilesToArchive.h"

#include <memory>

#include "capture/CaptureLoad.h"
#include "telemetry/TelemetryWorkspace.h"

namespace pelorin {

FilesAdded AddFilesToArchive(MissionArchive& archive, const std::vector<std::string>& paths,
                             const CaptureReader* reader, const ArchiveCollector::Options& collectorOptions,
                             const BeforeArchivedFile& beforeFile) {
    FilesAdded result;
    // The workspace is large: on the heap, not on a worker thread's stack.
    auto workspace = std::make_unique<TelemetryWorkspace>();
    CaptureLoad load(*workspace, std::string());
    load.Dispatcher().KeepNoDump();
    // Every record goes to the archive: the store's limit is not the archive's.
    load.Dispatcher().StreamRecordsTo([](const TelemetryRecord&) {});
    ArchiveCollector collector(archive, collectorOptions);
    load.Dispatcher().ObserveFramesWith(&collector);
    for (const std::string& path : paths) {
        if (beforeFile && !beforeFile(path)) {
            result.stopped = true;
            break;
        }
        load.ReadFile(path, reader);
    }
    load.Finish();
    result.added = collector.Flush();
    result.counts = collector.Counts();
    result.report = load.Report();
    return result;
}

}  // namespace pelorin
