#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/RecordSelection.h"

namespace pelorin {

inline constexpr std::string_view kDecodeUsage =
    "usage: pelorin-decode [--server-log] [--csv FILE] [--tlm FILE] [--record N]\n"
    "                      [--jsonl FILE] [--table FILE] [--packet-log FILE]\n"
    "                      [--channels LIST] [--from TIME] [--to TIME] [--stream]\n"
    "                      CAPTURE...\n"
    "       pelorin-decode --listen HOST:PORT|DEVICE[@BAUD] [--record-to FILE]\n"
    "                      [--jsonl FILE] [--packet-log FILE]\n"
    "Decodes Pelorin telemetry from KISS captures, SatNOGS exports (CSV, JSON,\n"
    "JSON Lines) and hex frames, each read as its content calls for (server\n"
    "logs with --server-log), in ascending order of their names. --table\n"
    "writes a CSV with times, sources, channel names and units for analysis.\n"
    "--channels (numbers 0 to 62, ranges or exact names: 6,7,23-29), --from\n"
    "and --to (UTC, ISO-8601 or a date; both included) choose what --csv,\n"
    "--table and --jsonl hold; with a time range, records without one are left out.\n"
    "With --stream the records go to --jsonl and --table as they are decoded,\n"
    "past the 10000 records a load otherwise holds.\n"
    "FILE \"-\" is standard output. Without an output option a summary of\n"
    "the load is printed.\n"
    "With --listen it decodes live from a TNC's KISS TCP port or serial\n"
    "device until SIGINT or SIGTERM, appends every frame to the --record-to\n"
    "capture, and writes each record to --jsonl (appended) as it comes.\n";

struct DecodeOptions {
    bool serverLog = false;
    // Records are written as they are decoded, past the store's 10000.
    bool stream = false;
    bool help = false;
    std::optional<std::string> csvPath;
    std::optional<std::string> tlmPath;
    std::optional<std::string> jsonlPath;
    std::optional<std::string> tablePath;
    std::optional<std::string> packetLogPath;
    // A TNC to decode from live, instead of capture files.
    std::optional<std::string> listen;
    std::optional<std::string> recordPath;
    std::int32_t record = 1;
    std::vector<std::string> captures;
    // As given on the command line, and as understood.
    std::optional<std::string> channelsText;
    std::optional<std::string> fromText;
    std::optional<std::string> toText;
    RecordSelection selection;

    bool WritesOutput() const { return csvPath || tlmPath || jsonlPath || tablePath; }
    // Every file the run writes or appends to, the packet log included.
    std::vector<std::string> OutputPaths() const {
        std::vector<std::string> paths;
        for (const auto* path : {&csvPath, &tlmPath, &jsonlPath, &tablePath, &packetLogPath, &recordPath}) {
            if (*path) paths.push_back(**path);
        }
        return paths;
    }
};

struct ParsedOptions {
    std::optional<DecodeOptions> options;
    // What is wrong with the command line when options is empty.
    std::string error;
};

// Reads the arguments after the program name.
ParsedOptions ParseDecodeOptions(std::span<const std::string_view> arguments);

}  // namespace pelorin
