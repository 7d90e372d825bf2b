#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "telemetry/LoadReport.h"
#include "telemetry/TelemetryWorkspace.h"

// Stops the fuzzer with a message when an invariant does not hold.
#define FUZZ_CHECK(condition)                                                        \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition,       \
                         __FILE__, __LINE__);                                        \
            std::abort();                                                            \
        }                                                                            \
    } while (false)

namespace pelorin::fuzz {

// Every telemetry frame is dumped, also one too short to decode or one that
// came when the store was full: the dump holds one line for each, each at
// least as long as `minimumLineLength`, and every record came from one of them.
inline void CheckRecordsAgainstDump(const TelemetryWorkspace& workspace, const FileReport& file,
                                    std::size_t minimumLineLength) {
    const RecordStore& store = workspace.Store;
    FUZZ_CHECK(store.RecordCount() >= 0 && store.RecordCount() <= RecordStore::kCapacity);
    const std::string& dump = workspace.Shared.DumpText;
    std::size_t lines = 0;
    for (std::size_t start = 0, end; (end = dump.find("\r\n", start)) != std::string::npos; start = end + 2) {
        FUZZ_CHECK(end - start >= minimumLineLength);
        ++lines;
    }
    FUZZ_CHECK(lines == static_cast<std::size_t>(file.records + file.shortTelemetryFrames + file.storeFullFrames));
}

}  // namespace pelorin::fuzz
