/*
 * Turns the command-line words into a DecodeOptions value, or into one line that says why they
 * cannot be used. ParseDecodeOptions reads the words once, left to right: captures are gathered,
 * flags set booleans, and options with a value store their text through member pointers.
 * Afterwards, unless help or version was asked for, checks run in a fixed order: selection, plot,
 * packet log pair, limits, archive, then the rules for listening and captures. Only the first
 * failing check's message is returned. The order matters because the helpers write parsed values
 * back into the options, and ParseArchive reads the time range that ParseSelection sets.
 */
#include "app/DecodeOptions.h"

#include <charconv>
#include <limits>
#include <map>
#include <tuple>

#include "output/PictureFormat.h"

namespace pelorin {
namespace {

// Every name the parser accepts; the flag is set for exactly those it reads a value for, after '='
// or from the next word. The lookup compares whole names, so a prefix such as "--arch" is unknown.
constexpr DecodeOptionName kOptionNames[] = {
    {"--csv", true},           {"--tlm", true},
    {"--record", true},        {"--jsonl", true},
    {"--table", true},         {"--packet-log", true},
    {"--packet-log-default"},  {"--plot", true},
    {"--x", true},             {"--plot-size", true},
    {"--channels", true},      {"--from", true},
    {"--to", true},            {"--stream"},
    {"--check-limits"},        {"--with-limits"},
    {"--limits", true},        {"--server-log"},
    {"--keep-going"},          {"--listen", true},
    {"--record-to", true},     {"--archive", true},
    {"--archive-add"},         {"--station", true},
    {"--archive-other-frames"}, {"--from-archive"},
    {"--passes"},              {"--pass-gap", true},
    {"--json"},                {"--archive-sync", true},
    {"--both-ways"},           {"--archive-upgrade"},
    {"--archive-forget", true},
    {"--version"},
    {"--help"},
};

// Linear scan over the table; the caller passes only the part before any '=', so "--csv=out.csv"
// is looked up as "--csv".
bool IsKnownOption(std::string_view name) {
    for (const DecodeOptionName& option : kOptionNames) {
        if (option.name == name) return true;
    }
    return false;
}

using PathOption = std::optional<std::string> DecodeOptions::*;

// Maps each option whose value is kept as text to the DecodeOptions member that stores it.
// "--record" is absent because its value is parsed as a number. The map is built once, on the
// first call.
const std::map<std::string_view, PathOption>& PathOptions() {
    static const std::map<std::string_view, PathOption> options{
        {"--csv", &DecodeOptions::csvPath},
        {"--tlm", &DecodeOptions::tlmPath},
        {"--jsonl", &DecodeOptions::jsonlPath},
        {"--table", &DecodeOptions::tablePath},
        {"--packet-log", &DecodeOptions::packetLogPath},
        {"--listen", &DecodeOptions::listen},
        {"--record-to", &DecodeOptions::recordPath},
        {"--channels", &DecodeOptions::channelsText},
        {"--from", &DecodeOptions::fromText},
        {"--to", &DecodeOptions::toText},
        {"--plot", &DecodeOptions::plotPath},
        {"--x", &DecodeOptions::plotXText},
        {"--plot-size", &DecodeOptions::plotSizeText},
        {"--station", &DecodeOptions::station},
        {"--pass-gap", &DecodeOptions::passGapText},
        {"--archive-sync", &DecodeOptions::archiveSync},
        {"--archive-forget", &DecodeOptions::archiveForget},
        {"--limits", &DecodeOptions::limitsPath},
    };
    return options;
}

// True for the options whose value is a file to write.
bool NamesAFile(std::string_view option) {
    // Only these options reject an empty value while the words are read; "--limits" is checked
    // later in ParseLimits and "--archive-forget" in ParseArchive.
    for (const std::string_view fileOption :
         {"--csv", "--tlm", "--jsonl", "--table", "--packet-log", "--record-to", "--plot"}) {
        if (option == fileOption) return true;
    }
    return false;
}

// A whole number in plain digits from `lowest` to `highest`; nothing for any other text.
template <typename Number>
std::optional<Number> ParseWholeNumber(std::string_view text, Number lowest, Number highest) {
    // from_chars rejects empty text, a leading '+' or space, and values outside Number's range,
    // which all give nullopt. The end-pointer test rejects trailing text, so "640px" fails even
    // though "640" was read. With limits 16 to 20000, "640" gives 640 and "8" gives nothing.
    Number number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || number < lowest || number > highest) {
        return std::nullopt;
    }
    return number;
}

// Reads --channels, --from and --to into the selection; the reason when one is wrong.
std::string ParseSelection(DecodeOptions& options) {
    // A bad channel list is reported before the times are looked at.
    if (options.channelsText) {
        std::string error;
        const auto channels = RecordSelection::ParseChannels(*options.channelsText, error);
        if (!channels) return "--channels: " + error;
        options.selection.SetChannels(*channels);
    }
    // Each entry pairs an option name with its text, the setter on the selection and the end of
    // the range it bounds. This lets ParseTime read a time differently for --from and --to, and
    // lets one loop handle both.
    for (const auto& [name, text, set, end] :
         {std::tuple{"--from", &options.fromText, &RecordSelection::SetFrom, RangeEnd::Start},
          std::tuple{"--to", &options.toText, &RecordSelection::SetTo, RangeEnd::End}}) {
        if (!*text) continue;
        const auto time = RecordSelection::ParseTime(**text, end);
        if (!time) return std::string(name) + " needs a UTC time such as 2026-04-21T10:30:00Z, not " + **text;
        (options.selection.*set)(*time);
    }
    // Checked only when both ends are set; equal times pass, giving a range of a single instant.
    if (options.selection.From() && options.selection.To() && *options.selection.From() > *options.selection.To()) {
        return "--from " + *options.fromText + " is later than --to " + *options.toText;
    }
    return {};
}

// The smallest and largest side of a chart's picture, in pixels.
constexpr int kSmallestPlotSide = 16;
constexpr int kLargestPlotSide = 20000;

// Reads --plot, --x and --plot-size; the reason when one is wrong.
std::string ParsePlot(DecodeOptions& options) {
    // Without --plot, the other plot options are an error and an empty reason means all is well.
    if (!options.plotPath) {
        return options.plotXText || options.plotSizeText ? "--x and --plot-size need --plot" : "";
    }
    if (!options.channelsText) return "--plot needs --channels: the channels to draw";
    // Only the name's ending is judged here; nothing is opened.
    if (!PictureFormatOfName(*options.plotPath)) {
        return "--plot: " + *options.plotPath + " is not a .png, .svg or .pdf name";
    }
    if (options.stream) return "--plot draws the records of one load; not with --stream";
    if (options.plotXText) {
        if (*options.plotXText != "time" && *options.plotXText != "record") {
            return "--x: \"" + *options.plotXText + "\" is neither time nor record";
        }
        options.plotXMode = *options.plotXText == "time" ? ChartAxisMode::Time : ChartAxisMode::Record;
    }
    if (options.plotSizeText) {
        const std::string_view text = *options.plotSizeText;
        // Splits at the first 'x'. "640x480" gives 640 by 480; "640" has no 'x', so both sides are
        // empty and the size is refused. "640x480x2" fails because "480x2" is not plain digits.
        const std::size_t x = text.find('x');
        const auto side = [](std::string_view digits) {
            return ParseWholeNumber(digits, kSmallestPlotSide, kLargestPlotSide);
        };
        const auto width = x == std::string_view::npos ? std::nullopt : side(text.substr(0, x));
        const auto height = x == std::string_view::npos ? std::nullopt : side(text.substr(x + 1));
        if (!width || !height) {
            return "--plot-size: \"" + *options.plotSizeText + "\" is not WIDTHxHEIGHT, each 16 to 20000 pixels";
        }
        options.plotWidth = *width;
        options.plotHeight = *height;
    }
    return {};
}

// Flags that are set to true whenever they appear; exact matching means "--json=1" is not found
// here.
const std::map<std::string_view, bool DecodeOptions::*>& ArchiveFlags() {
    static const std::map<std::string_view, bool DecodeOptions::*> flags{
        {"--archive-add", &DecodeOptions::archiveAdd},
        {"--archive-other-frames", &DecodeOptions::archiveOtherFrames},
        {"--from-archive", &DecodeOptions::fromArchive},
        {"--passes", &DecodeOptions::passes},
        {"--json", &DecodeOptions::passesJson},
        {"--both-ways", &DecodeOptions::bothWays},
        {"--archive-upgrade", &DecodeOptions::archiveUpgrade},
    };
    return flags;
}

// Reads the archive's commands; the reason when they do not go together.
std::string ParseArchive(DecodeOptions& options) {
    // Counts the commands that pick what the run does; --json, --both-ways, --station and
    // --archive-other-frames only modify a command and are not counted.
    const int commands = int{options.archiveAdd} + int{options.fromArchive} + int{options.passes} +
                         int{options.archiveSync.has_value()} + int{options.archiveUpgrade} +
                         int{options.archiveForget.has_value()};
    if (commands > 1) {
        return "give one of --archive-add, --from-archive, --passes, --archive-sync, --archive-upgrade and "
               "--archive-forget";
    }
    // Catches "--archive=" with nothing after it; a bare --archive leaves archive unset, with
    // archiveGiven true.
    if (options.archive && options.archive->empty()) return "--archive needs a file name or a postgresql:// URI";
    // Listening with --archive adds frames to the archive as they arrive, so --station is allowed
    // there too.
    const bool liveArchive = options.listen && options.archiveGiven;
    if ((options.station || options.archiveOtherFrames) && !options.archiveAdd && !liveArchive) {
        return "--station and --archive-other-frames go with --archive-add or --listen --archive";
    }
    if (options.passesJson && !options.passes) return "--json goes with --passes";
    if (options.passGapText && !options.passes) return "--pass-gap goes with --passes";
    if (options.bothWays && !options.archiveSync) return "--both-ways goes with --archive-sync";
    if (options.passGapText) {
        const auto minutes = ParseWholeNumber<std::int64_t>(*options.passGapText, 1, 1000000);
        if (!minutes) return "--pass-gap needs whole minutes from 1, not " + *options.passGapText;
        // Minutes to milliseconds: 90 gives 5,400,000. The 1,000,000-minute cap keeps the product
        // far inside int64.
        options.passGapMs = *minutes * 60 * 1000;
    }
    // With no command, --archive alone only makes sense beside --listen.
    if (commands == 0) {
        return options.archiveGiven && !options.listen
                   ? "--archive goes with --archive-add, --from-archive, --passes, --archive-sync, "
                     "--archive-upgrade, --archive-forget or --listen"
                   : "";
    }
    if (options.listen) return "--listen adds to the archive with --archive; not with another archive command";
    if (options.archiveAdd) {
        if (options.captures.empty()) return "--archive-add needs the capture files to add";
        if (options.WritesOutput() || options.stream || options.checkLimits) {
            return "--archive-add writes to the archive only";
        }
        return {};
    }
    // Every command below --archive-add works on the archive alone.
    if (!options.captures.empty()) return "the archive's commands read no capture file";
    if (options.fromArchive && !options.WritesOutput() && !options.checkLimits) {
        return "--from-archive needs an output: --csv, --table, --jsonl, --tlm or --plot";
    }
    if (options.fromArchive && options.stream && (options.csvPath || options.tlmPath || options.plotPath)) {
        return "--stream writes --jsonl and --table only";
    }
    // Anything that would write or select records; only --from-archive may combine with these.
    const bool writesMore = options.WritesOutput() || options.stream || options.packetLogPath ||
                            options.packetLogDefault || options.channelsText.has_value() || options.checkLimits;
    if (!options.fromArchive && writesMore) {
        return options.archiveForget ? "--archive-forget writes no output"
                                     : "--passes, --archive-sync and --archive-upgrade write no other output";
    }
    if (options.archiveForget && options.archiveForget->empty()) return "--archive-forget needs a station's name";
    if (options.archiveUpgrade && options.selection.HasTimeRange()) return "--archive-upgrade upgrades everything; no --from or --to";
    if (options.archiveSync && options.selection.HasTimeRange()) return "--archive-sync copies everything; no --from or --to";
    return {};
}

// Reads --check-limits, --with-limits and --limits; the reason when they do not go together.
std::string ParseLimits(const DecodeOptions& options) {
    // An empty name is refused before the pairing rules, so "--limits=" gets this message.
    if (options.limitsPath && options.limitsPath->empty()) return "--limits needs a file name, not an empty one";
    if (options.limitsPath && !options.checkLimits && !options.withLimits) {
        return "--limits goes with --check-limits or --with-limits";
    }
    if (options.withLimits && options.checkLimits) {
        return "--with-limits adds to --table and --jsonl; --check-limits writes the excursions only";
    }
    if (options.withLimits && !options.tablePath && !options.jsonlPath) return "--with-limits goes with --table or --jsonl";
    if (options.withLimits && options.listen) return "--with-limits goes with --table or --jsonl of captures or the archive";
    if (options.checkLimits && (options.csvPath || options.tlmPath || options.tablePath || options.plotPath ||
                                options.stream)) {
        return "--check-limits writes the excursions only: to standard output, or as JSON lines to --jsonl";
    }
    return {};
}

}  // namespace

// Exposes the table itself; the span stays valid because the array is static.
std::span<const DecodeOptionName> DecodeOptionNames() { return kOptionNames; }

ParsedOptions ParseDecodeOptions(std::span<const std::string_view> arguments) {
    DecodeOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // Plain words, a lone "-", and every word after "--" are captures, even ones that start
        // with '-'.
        if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
            options.captures.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the name before '=' is checked, and "-h" is let through although the table lacks
        // it. A flag given with '=', such as "--stream=1", passes here. It then matches none of
        // the exact flag tests and is reported unknown below.
        if (const std::string_view name = argument.substr(0, argument.find('='));
            name != "-h" && !IsKnownOption(name)) {
            return {std::nullopt, "unknown option " + std::string(name)};
        }
        if (argument == "--version") {
            options.version = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        if (argument == "--server-log") {
            options.serverLog = true;
            continue;
        }
        if (argument == "--stream") {
            options.stream = true;
            continue;
        }
        if (argument == "--keep-going") {
            options.keepGoing = true;
            continue;
        }
        if (const auto flag = ArchiveFlags().find(argument); flag != ArchiveFlags().end()) {
            options.*(flag->second) = true;
            continue;
        }
        if (argument == "--check-limits" || argument == "--with-limits") {
            (argument == "--check-limits" ? options.checkLimits : options.withLimits) = true;
            continue;
        }
        // "--archive=NAME" takes its value from after the 10 characters of "--archive=". A bare
        // --archive takes the next word only when it does not start with '-', so "--archive -"
        // leaves archive unset and "-" becomes a capture.
        if (argument == "--archive" || argument.starts_with("--archive=")) {
            // Bare, it names no archive: with --listen it asks for the one in use.
            options.archiveGiven = true;
            if (argument.starts_with("--archive=")) {
                options.archive = std::string(argument.substr(10));
            } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-")) {
                options.archive = std::string(arguments[++i]);
            }
            continue;
        }
        if (argument == "--packet-log-default") {
            options.packetLogDefault = true;
            continue;
        }
        // Splits at the first '=', so a value may itself hold '=' characters.
        std::optional<std::string_view> value;
        if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        const auto pathOption = PathOptions().find(argument);
        if (pathOption == PathOptions().end() && argument != "--record") {
            return {std::nullopt, "unknown option " + std::string(argument)};
        }
        // The next word is taken whatever it looks like, so "--csv --table" stores "--table" as
        // the CSV path.
        if (!value) {
            if (i + 1 >= arguments.size()) {
                return {std::nullopt, "option " + std::string(argument) + " needs a value"};
            }
            value = arguments[++i];
        }
        // A record number from 1 up to the largest int32; 0, negatives and signs are refused.
        if (argument == "--record") {
            const auto record =
                ParseWholeNumber<std::int32_t>(*value, 1, std::numeric_limits<std::int32_t>::max());
            if (!record) {
                return {std::nullopt, "--record needs a record number from 1, not " + std::string(*value)};
            }
            options.record = *record;
        } else if (value->empty() && NamesAFile(argument)) {
            // As an unset shell variable gives: it would name no file at all.
            return {std::nullopt, "option " + std::string(argument) + " needs a file name, not an empty one"};
        } else {
            // A later repeat of the same option replaces the earlier value.
            options.*(pathOption->second) = std::string(*value);
        }
    }
    // Help and version skip every check, including the need for a capture.
    if (options.help || options.version) {
        return {options, {}};
    }
    if (std::string error = ParseSelection(options); !error.empty()) {
        return {std::nullopt, error};
    }
    if (std::string error = ParsePlot(options); !error.empty()) {
        return {std::nullopt, error};
    }
    // The two packet log forms are mutually exclusive; the check runs before limits and archive so
    // it is reported first.
    if (options.packetLogPath && options.packetLogDefault) {
        return {std::nullopt, "--packet-log and --packet-log-default name two packet logs; give one"};
    }
    if (std::string error = ParseLimits(options); !error.empty()) {
        return {std::nullopt, error};
    }
    if (std::string error = ParseArchive(options); !error.empty()) {
        return {std::nullopt, error};
    }
    // When an archive command is in use, ParseArchive has already judged the combination, so the
    // listen and capture rules below are skipped.
    if (options.UsesArchiveCommand()) {
        return {options, {}};
    }
    // A live run takes its frames from the listener; selection options count too, because
    // IsEverything is false once channels or times are set.
    if (options.listen) {
        if (!options.captures.empty()) return {std::nullopt, "--listen reads no capture file"};
        if (options.csvPath || options.tlmPath || options.tablePath || options.plotPath || options.serverLog ||
            options.stream || !options.selection.IsEverything()) {
            return {std::nullopt, "--listen writes --jsonl, --record-to and --packet-log only"};
        }
        return {options, {}};
    }
    // Reached only without --listen and without an archive command, where recording has no source.
    if (options.recordPath) {
        return {std::nullopt, "--record-to needs --listen"};
    }
    if (options.stream && (options.csvPath || options.tlmPath)) {
        return {std::nullopt, "--stream writes --jsonl and --table only"};
    }
    // Checked last, so a combination error is reported before a missing capture.
    if (options.captures.empty()) {
        return {std::nullopt, "no capture file given"};
    }
    return {options, {}};
}

}  // namespace pelorin
