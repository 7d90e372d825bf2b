/*
 * Converts a chart setup to and from a small JSON text, and reads and writes it as a file. Writing
 * builds an ordered JSON object, so keys come out in a fixed order, with archive_range added only
 * when set. Reading parses without exceptions, then ReadSetup runs one reader per key in a fixed
 * order. Each reader checks type and range before reading and returns the first fault with where
 * it was found; ChartSetupProblemText turns that into words. The file reader caps the text at 64
 * KiB and reports a text that is no setup as EINVAL with those words.
 */
#include "output/ChartSetup.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "output/SmallFileText.h"
#include "output/TextFile.h"
#include "telemetry/ChannelTable.h"

namespace pelorin {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kFormat = "pelorin-chart";
// A setup is accepted when its version is at least this, so a file marked 2 still reads.
constexpr std::uint64_t kVersion = 1;
// Upper bound for running_mean, matching the "0 to 10000" fault text.
constexpr std::uint64_t kLargestRunningMean = 10000;
// 64 * 1024 = 65536 bytes; a larger file is refused before parsing.
constexpr std::size_t kLargestSetupFile = std::size_t{64} * 1024;
constexpr int kIndent = 2;

using SetupFault = ChartSetupProblem;
using Fault = ChartSetupFault;

// An x range is written as a two-element array, lower first, which ReadXRange reads back.
Json RangeJson(const ChartRange& range) { return Json::array({range.lower, range.upper}); }

Json YRangesJson(const std::vector<ChartAxisRange>& ranges) {
    Json list = Json::array();
    for (const ChartAxisRange& axis : ranges) {
        // Each y range becomes its own object, which ReadYRange reads back by these three keys.
        list.push_back({{"axis", axis.axisKey}, {"lower", axis.range.lower}, {"upper", axis.range.upper}});
    }
    return list;
}

// Returns a pointer into the object, or nullptr for an absent key, so absent can be told apart
// from an explicit null.
const Json* Member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<SetupFault> ReadFormat(const Json& object) {
    const Json* format = Member(object, "format");
    // Anything but exactly "pelorin-chart" is NotASetup with an empty location, so the user sees
    // the bare words.
    if (format == nullptr || !format->is_string() || format->get_ref<const std::string&>() != kFormat) {
        return SetupFault{Fault::NotASetup, ""};
    }
    const Json* version = Member(object, "version");
    // Only an unsigned integer from 1 on passes: 0, -1 and 1.0 all give BadVersion.
    if (version == nullptr || !version->is_number_unsigned() || version->get<std::uint64_t>() < kVersion) {
        return SetupFault{Fault::BadVersion, "version"};
    }
    return std::nullopt;
}

// A list of channel numbers; `key` says where a fault is.
std::optional<SetupFault> ReadChannelList(const Json& list, const std::string& key, std::vector<std::size_t>& channels) {
    if (!list.is_array()) return SetupFault{Fault::NotAChannelList, key};
    for (const Json& channel : list) {
        // A value such as 6.0 or "6" makes the whole list bad.
        if (!channel.is_number_integer()) return SetupFault{Fault::NotAChannelList, key};
        // The parser keeps a number from 0 on as unsigned, a negative one as signed.
        if (!channel.is_number_unsigned() || channel.get<std::uint64_t>() >= kChannelCount) {
            return SetupFault{Fault::NoSuchChannel, channel.dump()};
        }
        // Channels are appended in file order; duplicates are kept.
        channels.push_back(channel.get<std::size_t>());
    }
    return std::nullopt;
}

std::optional<SetupFault> ReadChannels(const Json& object, ChartSetup& setup) {
    const Json* channels = Member(object, "channels");
    // Unlike the other keys, channels is required; leaving it out is a fault.
    if (channels == nullptr) return SetupFault{Fault::NotAChannelList, "channels"};
    return ReadChannelList(*channels, "channels", setup.channels);
}

std::optional<SetupFault> ReadRunningMeanChannels(const Json& object, ChartSetup& setup) {
    const Json* channels = Member(object, "running_mean_channels");
    // Absent or null leaves the optional unset; emplace runs first so that [] yields a set but
    // empty list, distinct from unset.
    if (channels == nullptr || channels->is_null()) return std::nullopt;
    setup.runningMeanChannels.emplace();
    return ReadChannelList(*channels, "running_mean_channels", *setup.runningMeanChannels);
}

std::optional<SetupFault> ReadXMode(const Json& object, ChartSetup& setup) {
    const Json* x = Member(object, "x");
    if (x == nullptr) return std::nullopt;
    // A value that is not a string compares unequal to both words and falls through to BadXMode.
    if (*x == "record") {
        setup.xMode = ChartAxisMode::Record;
    } else if (*x == "time") {
        setup.xMode = ChartAxisMode::Time;
    } else {
        return SetupFault{Fault::BadXMode, "x"};
    }
    return std::nullopt;
}

std::optional<SetupFault> ReadFlag(const Json& object, std::string_view key, bool& flag) {
    const Json* value = Member(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_boolean()) return SetupFault{Fault::NotAFlag, std::string(key)};
    flag = value->get<bool>();
    return std::nullopt;
}

std::optional<SetupFault> ReadGapLimit(const Json& object, ChartSetup& setup) {
    const Json* gap = Member(object, "gap_limit_s");
    if (gap == nullptr || gap->is_null()) return std::nullopt;
    // Integers count as numbers, so 5 reads as 5.0; the negated test rejects 0, negatives and NaN.
    if (!gap->is_number() || !(gap->get<double>() > 0) || !std::isfinite(gap->get<double>())) {
        return SetupFault{Fault::BadGapLimit, "gap_limit_s"};
    }
    setup.gapLimitSeconds = gap->get<double>();
    return std::nullopt;
}

std::optional<SetupFault> ReadRunningMean(const Json& object, ChartSetup& setup) {
    const Json* window = Member(object, "running_mean");
    if (window == nullptr) return std::nullopt;
    // Only unsigned integers up to 10000 pass, so -3 and 2.5 fail and get<int> below cannot
    // overflow.
    if (!window->is_number_unsigned() || window->get<std::uint64_t>() > kLargestRunningMean) {
        return SetupFault{Fault::BadRunningMean, "running_mean"};
    }
    // The window fits an int because the check above bounds it at 10000.
    setup.runningMeanWindow = window->get<int>();
    return std::nullopt;
}

// A range from two numbers, the lower first; `name` says where a fault is.
std::optional<SetupFault> ReadRange(const Json& lower, const Json& upper, const std::string& name, ChartRange& range) {
    if (!lower.is_number() || !upper.is_number()) return SetupFault{Fault::RangeNotNumbers, name};
    range = {lower.get<double>(), upper.get<double>()};
    if (!std::isfinite(range.lower) || !std::isfinite(range.upper)) return SetupFault{Fault::RangeNotFinite, name};
    // Equal bounds such as [5, 5] are refused, as is NaN through the negated test.
    if (!(range.lower < range.upper)) return SetupFault{Fault::RangeNotAscending, name};
    return std::nullopt;
}

std::optional<SetupFault> ReadXRange(const Json& object, ChartSetup& setup) {
    const Json* x = Member(object, "x_range");
    if (x == nullptr || x->is_null()) return std::nullopt;
    // Exactly two elements; [1] and [1, 2, 3] both give BadXRange.
    if (!x->is_array() || x->size() != 2) return SetupFault{Fault::BadXRange, "x_range"};
    ChartRange range;
    if (auto fault = ReadRange((*x)[0], (*x)[1], "x_range", range)) return fault;
    setup.xRange = range;
    return std::nullopt;
}

std::optional<SetupFault> ReadYRange(const Json& entry, std::size_t index, ChartSetup& setup) {
    // The location names the entry by index, e.g. "y_ranges[1]" for the second.
    const std::string name = "y_ranges[" + std::to_string(index) + "]";
    if (!entry.is_object()) return SetupFault{Fault::YRangeNotAnObject, name};
    const Json* axis = Member(entry, "axis");
    const Json* lower = Member(entry, "lower");
    const Json* upper = Member(entry, "upper");
    if (axis == nullptr || !axis->is_string()) return SetupFault{Fault::YRangeAxisNotText, name};
    if (lower == nullptr || upper == nullptr) return SetupFault{Fault::YRangeBoundMissing, name};
    ChartAxisRange range{axis->get<std::string>(), {}};
    if (auto fault = ReadRange(*lower, *upper, name, range.range)) return fault;
    // Ranges are kept in file order; later entries for the same axis are not merged.
    setup.yRanges.push_back(std::move(range));
    return std::nullopt;
}

std::optional<SetupFault> ReadYRanges(const Json& object, ChartSetup& setup) {
    const Json* ranges = Member(object, "y_ranges");
    if (ranges == nullptr) return std::nullopt;
    if (!ranges->is_array()) return SetupFault{Fault::YRangesNotAList, "y_ranges"};
    for (std::size_t index = 0; index < ranges->size(); ++index) {
        // Stops at the first bad entry; entries already appended stay in this local setup, which
        // the caller then discards.
        if (auto fault = ReadYRange((*ranges)[index], index, setup)) return fault;
    }
    return std::nullopt;
}

// A relative range by its name, or two whole numbers of milliseconds, rising.
std::optional<SetupFault> ReadArchiveRange(const Json& object, ChartSetup& setup) {
    const Json* range = Member(object, "archive_range");
    if (range == nullptr || range->is_null()) return std::nullopt;
    const SetupFault fault{Fault::BadArchiveRange, "archive_range"};
    if (range->is_string()) {
        // An unknown name leaves archiveRange empty, which is reported as the fault.
        setup.archiveRange = ChartArchiveRangeNamed(range->get_ref<const std::string&>());
        return setup.archiveRange ? std::nullopt : std::optional<SetupFault>(fault);
    }
    // A whole number the 64 bits hold, also where the parser kept it unsigned.
    const auto whole = [](const Json& number) {
        // A signed integer always fits; an unsigned one only up to the int64 maximum, so
        // 9223372036854775808 is refused rather than wrapped by get<std::int64_t>.
        return number.is_number_integer() &&
               (!number.is_number_unsigned() ||
                number.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    };
    if (!range->is_array() || range->size() != 2 || !whole((*range)[0]) || !whole((*range)[1])) return fault;
    const auto from = (*range)[0].get<std::int64_t>();
    const auto to = (*range)[1].get<std::int64_t>();
    // Equal ends are allowed here, unlike ReadRange, which needs lower strictly below upper.
    if (!(from <= to)) return fault;
    setup.archiveRange = ChartArchiveRange{ChartArchiveRange::Kind::Typed, from, to};
    return std::nullopt;
}

// The order of the reads decides which fault is reported when a text has several; the first one
// found wins.
std::optional<SetupFault> ReadSetup(const Json& object, ChartSetup& setup) {
    if (!object.is_object()) return SetupFault{Fault::NotASetup, ""};
    if (auto fault = ReadFormat(object)) return fault;
    if (auto fault = ReadChannels(object, setup)) return fault;
    if (auto fault = ReadXMode(object, setup)) return fault;
    if (auto fault = ReadFlag(object, "stack_all", setup.stackAll)) return fault;
    if (auto fault = ReadGapLimit(object, setup)) return fault;
    if (auto fault = ReadRunningMean(object, setup)) return fault;
    if (auto fault = ReadRunningMeanChannels(object, setup)) return fault;
    if (auto fault = ReadXRange(object, setup)) return fault;
    if (auto fault = ReadFlag(object, "auto_y", setup.autoY)) return fault;
    if (auto fault = ReadYRanges(object, setup)) return fault;
    return ReadArchiveRange(object, setup);
}

// Lets every caller pass a null problem pointer when it needs no details.
void Tell(ChartSetupProblem* problem, ChartSetupProblem fault) {
    if (problem != nullptr) *problem = std::move(fault);
}

// The words after "where: " for a fault found at a key.
std::string_view FaultWords(ChartSetupFault fault) {
    switch (fault) {
        case Fault::NotASetup: return "not a chart setup";
        case Fault::BadVersion: return "not a whole number from 1 on";
        case Fault::NotAChannelList: return "not a list of channel numbers";
        case Fault::NoSuchChannel: return "does not exist";
        case Fault::BadXMode: return "not \"record\" or \"time\"";
        case Fault::NotAFlag: return "not true or false";
        case Fault::BadGapLimit: return "not null or a number of seconds above 0";
        case Fault::BadRunningMean: return "not a whole number from 0 to 10000";
        case Fault::BadXRange: return "not null or [lower, upper]";
        case Fault::RangeNotNumbers: return "not two numbers";
        case Fault::RangeNotFinite: return "not finite";
        case Fault::RangeNotAscending: return "lower not below upper";
        case Fault::YRangesNotAList: return "not a list";
        case Fault::YRangeNotAnObject: return "not an object";
        case Fault::YRangeAxisNotText: return "axis not a text";
        case Fault::YRangeBoundMissing: return "lower or upper missing";
        case Fault::BadArchiveRange: return "not a range name or [from_ms, to_ms]";
    }
    // Reached only for a value outside the enumerators listed.
    return "not a chart setup";
}

}  // namespace

std::string ChartSetupJson(const ChartSetup& setup) {
    Json json = {
        {"format", kFormat},
        {"version", kVersion},
        {"channels", setup.channels},
        {"x", setup.xMode == ChartAxisMode::Time ? "time" : "record"},
        {"stack_all", setup.stackAll},
        {"gap_limit_s", setup.gapLimitSeconds ? Json(*setup.gapLimitSeconds) : Json(nullptr)},
        {"running_mean", setup.runningMeanWindow},
        {"running_mean_channels", setup.runningMeanChannels ? Json(*setup.runningMeanChannels) : Json(nullptr)},
        {"x_range", setup.xRange ? RangeJson(*setup.xRange) : Json(nullptr)},
        {"auto_y", setup.autoY},
        {"y_ranges", YRangesJson(setup.yRanges)},
    };
    // Last and only when set, so a setup of a load is written as it always was.
    if (const auto& range = setup.archiveRange) {
        const std::string_view name = ChartArchiveRangeName(range->kind);
        // An empty name means the kind has none, so the two millisecond ends are written;
        // otherwise the name alone is written.
        json["archive_range"] = name.empty() ? Json::array({range->fromMs, range->toMs}) : Json(std::string(name));
    }
    // An axis key that is not UTF-8 is written with U+FFFD rather than refused.
    return json.dump(kIndent, ' ', false, Json::error_handler_t::replace) + '\n';
}

std::string ChartSetupProblemText(const ChartSetupProblem& problem) {
    const std::string words(FaultWords(problem.fault));
    // Examples: NotASetup gives "not a chart setup"; NoSuchChannel with "70" gives "channel 70
    // does not exist"; others give "x_range: lower not below upper".
    if (problem.fault == Fault::NotASetup) return words;
    if (problem.fault == Fault::NoSuchChannel) return "channel " + problem.where + " " + words;
    return problem.where + ": " + words;
}

std::optional<ChartSetup> ParseChartSetup(std::string_view json, ChartSetupProblem* problem) {
    try {
        // With exceptions off, a syntax error yields a discarded value instead of throwing.
        const Json object = Json::parse(json.begin(), json.end(), nullptr, false);
        if (object.is_discarded()) {
            Tell(problem, {Fault::NotASetup, ""});
            return std::nullopt;
        }
        ChartSetup setup;
        // A fault leaves nothing returned, even where earlier keys had already been read into the
        // setup.
        if (auto fault = ReadSetup(object, setup)) {
            Tell(problem, std::move(*fault));
            return std::nullopt;
        }
        return setup;
    } catch (const std::exception&) {
        // Only running out of memory gets here: the types were checked before each read.
        Tell(problem, {Fault::NotASetup, ""});
        return std::nullopt;
    }
}

FileResult WriteChartSetupFile(const std::string& path, const ChartSetup& setup) {
    try {
        // Building the JSON text can only fail by running out of memory, which is reported as
        // ENOMEM on the path.
        return WriteTextFile(path, ChartSetupJson(setup));
    } catch (const std::bad_alloc&) {
        return FileResult::Failed(ENOMEM, path);
    }
}

std::optional<ChartSetup> ReadChartSetupFile(const std::string& path, FileResult* result,
                                             ChartSetupProblem* problem) {
    FileResult read;
    read.path = path;
    std::optional<ChartSetup> setup;
    const std::optional<std::string> text =
        ReadSmallFileText(path, kLargestSetupFile, "larger than 64 KiB, so no chart setup", read);
    if (text) {
        ChartSetupProblem fault;
        setup = ParseChartSetup(*text, &fault);
        if (!setup) {
            // A text that reads but is no setup replaces the read result with EINVAL and the
            // user's words.
            read = FileResult::Failed(EINVAL, path, ChartSetupProblemText(fault));
            Tell(problem, std::move(fault));
        }
    }
    // The result is handed back in every case, success included.
    if (result != nullptr) *result = read;
    return setup;
}

}  // namespace pelorin
