#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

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

// Every record came from a whole telemetry frame: the dump holds one line
// per record, each the hex of at least 111 bytes.
inline void CheckRecordsAgainstDump(const TelemetryWorkspace& workspace, std::size_t minimumLineLength) {
    const RecordStore& store = workspace.Store;
    FUZZ_CHECK(store.RecordCount() >= 0 && store.RecordCount() <= RecordStore::kCapacity);
    const std::string& dump = workspace.Shared.DumpText;
    std::size_t lines = 0;
    for (std::size_t start = 0, end; (end = dump.find("\r\n", start)) != std::string::npos; start = end + 2) {
        FUZZ_CHECK(end - start >= minimumLineLength);
        ++lines;
    }
    FUZZ_CHECK(lines == static_cast<std::size_t>(store.RecordCount()));
}

}  // namespace pelorin::fuzz
