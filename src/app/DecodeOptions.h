#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/RecordSelection.h"
#include "telemetry/ChartSeries.h"

namespace pelorin {

inline constexpr std::string_view kDecodeUsage =
    "usage: pelorin-decode [OPTION]... CAPTURE...\n"
    "       pelorin-decode --listen HOST:PORT|DEVICE[@BAUD] [OPTION]...\n"
    "Try 'pelorin-decode --help' for the options.\n";

inline constexpr std::string_view kDecodeHelp =
    "usage: pelorin-decode [OPTION]... CAPTURE...\n"
    "       pelorin-decode --listen HOST:PORT|DEVICE[@BAUD] [OPTION]...\n"
    "       pelorin-decode [--archive PATH|URI] --archive-add|--from-archive|\n"
    "                      --passes|--archive-sync URI|--archive-upgrade|\n"
    "                      --archive-forget STATION [OPTION]...\n"
    "Decodes Pelorin telemetry from KISS captures, SatNOGS exports (CSV, JSON,\n"
    "JSON Lines) and hex frames, each read as its content calls for, in\n"
    "ascending order of their names, or live from a TNC. Without an output\n"
    "option it prints what each file gave and what was passed over. FILE \"-\"\n"
    "is standard output; an output that is an input is refused.\n"
    "\n"
    "Outputs:\n"
    "  --csv FILE          every record as \"0.00\" cells, separator of the locale\n"
    "  --tlm FILE          the text report of one record (--record)\n"
    "  --record N          the record of --tlm, from 1 (default 1)\n"
    "  --jsonl FILE        one JSON object per record and line\n"
    "  --table FILE        a CSV for analysis: times, sources, names, units\n"
    "  --packet-log FILE   append every telemetry frame to this packet log\n"
    "  --packet-log-default  append them to the packet log the window keeps:\n"
    "                      packet.txt beside the program when its folder is\n"
    "                      writable, else $XDG_DATA_HOME/pelorin-telemetry/\n"
    "                      (~/.local/share/pelorin-telemetry/ by default)\n"
    "  --plot FILE         a chart of the --channels, as the chart window draws\n"
    "                      it: FILE.png, FILE.svg or FILE.pdf\n"
    "  --x time|record     the chart's x axis: UTC time (default) or records\n"
    "  --plot-size WxH     the chart's size in pixels (default 1200x700)\n"
    "Selections (for --csv, --table, --jsonl, --plot):\n"
    "  --channels LIST     channel numbers, ranges or names: 6,7,23-29\n"
    "  --from TIME         records received at or after this UTC time\n"
    "  --to TIME           records received at or before this UTC time\n"
    "  --stream            write --jsonl and --table as records come, no limit\n"
    "Limits:\n"
    "  --check-limits      print each excursion of a channel out of its limits,\n"
    "                      one line each (with --jsonl FILE: as JSON lines there),\n"
    "                      over the captures or --from-archive; with --listen,\n"
    "                      each new one on standard error as it begins\n"
    "  --with-limits       give --table and --jsonl each value's limit state\n"
    "  --limits FILE       the limits; else limits.json beside a portable program,\n"
    "                      else in $XDG_CONFIG_HOME/pelorin-telemetry/, else the\n"
    "                      one installed with the program\n"
    "Inputs:\n"
    "  --server-log        read every file as a server log\n"
    "  --keep-going        when a capture cannot be read, write the outputs of\n"
    "                      the others all the same (the exit status is still 1);\n"
    "                      without it nothing is written\n"
    "  --listen TARGET     decode live from HOST:PORT or DEVICE[@BAUD] until\n"
    "                      SIGINT or SIGTERM; lost connections are tried again\n"
    "  --record-to FILE    with --listen: append every frame to this capture\n"
    "Mission archive:\n"
    "  --archive PATH|URI  the archive: an SQLite file or a postgresql:// URI;\n"
    "                      else $PELORIN_ARCHIVE, else archive.sqlite where the\n"
    "                      default packet log goes. With --listen (PATH may be\n"
    "                      left out) each frame is added as it comes\n"
    "  --archive-add       add the frames of the captures to the archive\n"
    "  --station NAME      who received the frames of --archive-add and --listen\n"
    "                      (default: this machine's host name)\n"
    "  --archive-other-frames  keep other stations' frames too (never decoded)\n"
    "  --from-archive      write the outputs (or --check-limits) from the\n"
    "                      archive's records, chosen by --from, --to, --channels\n"
    "  --passes            list the archive's passes, one a line\n"
    "  --pass-gap MINUTES  a gap longer than this starts a new pass (default 10)\n"
    "  --json              with --passes: one JSON object a line\n"
    "  --archive-sync URI  copy what the archive has and URI lacks\n"
    "  --both-ways         with --archive-sync: also what URI has and it lacks\n"
    "  --archive-upgrade   bring an archive of an earlier version up to this\n"
    "                      one (a command that writes does it too; reading\n"
    "                      reads an earlier one as it is)\n"
    "  --archive-forget STATION  take out STATION's receptions (with --from and\n"
    "                      --to: those in that time), the frames and records\n"
    "                      nobody else received, and time the others again\n"
    "Other:\n"
    "  --version           print the version and build\n"
    "  --help              print this help (also -h)\n"
    "\n"
    "Exit status: 0 when everything was read and written, 1 when a file could\n"
    "not be read or an output not be written, 2 on a usage error. With\n"
    "--check-limits, when neither of these: 0 when every value was within its\n"
    "limits, 3 when one was yellow, 4 when one was red.\n";

struct DecodeOptions {
    bool serverLog = false;
    // Records are written as they are decoded, past the store's 10000.
    bool stream = false;
    // The outputs are written even when a capture could not be read.
    bool keepGoing = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> csvPath;
    std::optional<std::string> tlmPath;
    std::optional<std::string> jsonlPath;
    std::optional<std::string> tablePath;
    std::optional<std::string> packetLogPath;
    // The packet log is the window's, found where the run starts.
    bool packetLogDefault = false;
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
    // A chart of the selected channels, and how it is drawn.
    std::optional<std::string> plotPath;
    std::optional<std::string> plotXText;
    std::optional<std::string> plotSizeText;
    ChartAxisMode plotXMode = ChartAxisMode::Time;
    // The mission archive: the one named (--archive VALUE), else the one of
    // PELORIN_ARCHIVE, else the default file; a bare --archive with --listen
    // adds the live frames to it.
    std::optional<std::string> archive;
    bool archiveGiven = false;
    bool archiveAdd = false;
    bool archiveOtherFrames = false;
    bool fromArchive = false;
    bool passes = false;
    bool passesJson = false;
    std::optional<std::string> passGapText;
    // None: the archive's default pass gap.
    std::optional<std::int64_t> passGapMs;
    std::optional<std::string> archiveSync;
    bool bothWays = false;
    bool archiveUpgrade = false;
    // The station whose receptions --archive-forget takes out.
    std::optional<std::string> archiveForget;
    // Who received the frames of captures and of a live link.
    std::optional<std::string> station;
    // Limits: checked (--check-limits), added to the outputs (--with-limits),
    // from this file instead of the one looked up.
    bool checkLimits = false;
    bool withLimits = false;
    std::optional<std::string> limitsPath;
    int plotWidth = 1200;
    int plotHeight = 700;

    bool UsesArchiveCommand() const {
        return archiveAdd || fromArchive || passes || archiveSync.has_value() || archiveUpgrade ||
               archiveForget.has_value();
    }
    bool WritesOutput() const { return csvPath || tlmPath || jsonlPath || tablePath || plotPath; }
    // Every file the run writes or appends to, the packet log included.
    std::vector<std::string> OutputPaths() const {
        std::vector<std::string> paths;
        for (const auto* path : {&csvPath, &tlmPath, &jsonlPath, &tablePath, &plotPath, &packetLogPath, &recordPath}) {
            if (*path) paths.push_back(**path);
        }
        return paths;
    }
    // The output paths and standard output, where the summary or an output
    // "-" goes: a named output that it is redirected into is one file with it.
    std::vector<std::string> OutputPathsWithStandardOutput() const {
        std::vector<std::string> paths = OutputPaths();
        paths.emplace_back("-");
        return paths;
    }
};

// An option the parser knows, and whether a value follows it.
struct DecodeOptionName {
    std::string_view name;
    bool takesValue = false;
};

// Every option the parser knows; it refuses every other. The help, the man page and the shell completion
// are held to this list.
std::span<const DecodeOptionName> DecodeOptionNames();

struct ParsedOptions {
    std::optional<DecodeOptions> options;
    // What is wrong with the command line when options is empty.
    std::string error;
};

// Reads the arguments after the program name.
ParsedOptions ParseDecodeOptions(std::span<const std::string_view> arguments);

}  // namespace pelorin
