/*
 * Loads capture files into a workspace through the capture reader named by the caller and hands
 * back the workspace with the load's report; LoadCapture first writes the bytes to capture.kss in
 * the folder.
 */
#include "support/LoadFixture.h"

#include "capture/CaptureReaders.h"

namespace pelorin::test {

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

LoadResult LoadFiles(const std::vector<std::string>& paths, std::string_view reader, const std::string& packetLog,
                     std::unique_ptr<TelemetryWorkspace> workspace) {
    LoadResult result;
    // Without a given workspace, the fresh one the LoadResult made is used.
    if (workspace) {
        result.workspace = std::move(workspace);
    }
    CaptureLoad load(*result.workspace, packetLog);
    load.ReadFiles(paths, FindCaptureReader(reader));
    result.report = load.Report();
    return result;
}

LoadResult LoadCapture(const TempFolder& folder, const Bytes& capture, const std::string& packetLog) {
    return LoadFiles({folder.Write("capture.kss", capture)}, "kiss", packetLog);
}

}  // namespace pelorin::test
