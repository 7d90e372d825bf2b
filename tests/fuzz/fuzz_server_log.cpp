// Reads arbitrary bytes as a server log.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "FuzzCheck.h"
#include "capture/ServerLogReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    static const std::string path = "/tmp/pelorin-fuzz-server-" + std::to_string(::getpid()) + ".log";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    static TelemetryWorkspace workspace;
    workspace.Store.Reset();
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
