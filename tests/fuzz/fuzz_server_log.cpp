// Reads arbitrary bytes as a server log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzExportFile.h"
#include "capture/ServerLogReader.h"
#include "telemetry/FrameDump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    static fuzz::InputInMemory input("server-log");
    const std::string& path = input.Write(std::string_view(reinterpret_cast<const char*>(data), size));
    static TelemetryWorkspace workspace;
    workspace.Store.Reset();
    // The reader keeps the dump of the files read before in one load.
    ClearDump(workspace.Shared);
    LoadReport report;
    PacketLog noLog("");
    FrameDecoder decoder(workspace, noLog, report);
    FrameDispatcher dispatcher(workspace, decoder, report);
    FileReport& file = report.BeginFile(path);
    ReadServerLog(path, dispatcher, file);
    FUZZ_CHECK(file.readFailure.Ok());
    FUZZ_CHECK(file.records == workspace.Store.RecordCount());
    // "C0" and one " XX" for each of at least 14 address bytes after the command byte.
    fuzz::CheckRecordsAgainstDump(workspace, file, 2 + 14 * 3);
    return 0;
}
