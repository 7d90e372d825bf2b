#include "output/LimitsFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "output/DefaultPacketLogPath.h"
#include "output/SmallFileText.h"
#include "telemetry/StateNames.h"

namespace pelorin {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kFormat = "pelorin-limits";
constexpr std::uint64_t kVersion = 1;
constexpr std::size_t kLargestLimitsFile = std::size_t{256} * 1024;

// The JSON library keeps no positions of values, so a fault is placed at
// the first line where its key is written, searched from the channel's own
// key on: the line a user looks at to mend it.
class KeyLines {
public:
    explicit KeyLines(std::string_view text) : text_(text) {}

    std::size_t OffsetOf(std::string_view key, std::size_t from = 0) const {
        const std::string quoted = "\"" + std::string(key) + "\"";
        const std::size_t found = text_.find(quoted, from);
        return found == std::string_view::npos ? from : found;
    }
    std::size_t LineAt(std::size_t offset) const {
        const std::size_t end = std::min(offset, text_.size());
        return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    }

private:
    std::string_view text_;
};

struct Fault {
    std::size_t offset = 0;
    std::string text;
};

std::optional<std::size_t> ChannelOfName(std::string_view name) {
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        if (ChannelTable::At(channel).name == name) return channel;
    }
    return std::nullopt;
}

std::optional<LimitColour> ColourOfName(const Json& name) {
    if (!name.is_string()) return std::nullopt;
    const auto& text = name.get_ref<const std::string&>();
    if (text == "green") return LimitColour::Green;
    if (text == "yellow") return LimitColour::Yellow;
    if (text == "red") return LimitColour::Red;
    return std::nullopt;
}

// Reads {"below": x, "at_or_above": y, ...} of one colour.
std::optional<std::string> ReadBand(const Json& band, std::string_view colour, std::optional<LimitBound>& low,
                                    std::optional<LimitBound>& high) {
    const std::string name(colour);
    if (!band.is_object()) return name + ": not an object of bounds";
    for (const auto& [key, value] : band.items()) {
        const bool isLow = key == "below" || key == "at_or_below";
        const bool isHigh = key == "above" || key == "at_or_above";
        if (!isLow && !isHigh) {
            return name + ": \"" + key + "\" is none of below, at_or_below, above, at_or_above";
        }
        if (!value.is_number() || !std::isfinite(value.get<double>())) {
            return name + " " + key + ": not a number";
        }
        std::optional<LimitBound>& bound = isLow ? low : high;
        if (bound) return name + ": two " + (isLow ? "low" : "high") + " bounds";
        bound = LimitBound{value.get<double>(), key.starts_with("at_or_")};
    }
    return std::nullopt;
}

// Reads {"SAVE": "yellow"} of a state channel.
std::optional<std::string> ReadStates(const Json& states, std::size_t channel, ChannelLimit& limit) {
    const auto names = StateNamesOfKind(ChannelTable::At(channel).kind);
    if (names.empty()) return std::string("states: this channel shows numbers, not states");
    if (!states.is_object()) return std::string("states: not an object of state colours");
    limit.stateColours.assign(names.size(), LimitColour::Green);
    for (const auto& [state, colour] : states.items()) {
        const auto named = std::find(names.begin(), names.end(), state);
        if (named == names.end()) return "states: \"" + state + "\" is no state of this channel";
        const auto chosen = ColourOfName(colour);
        if (!chosen) return "states: " + state + ": not \"green\", \"yellow\" or \"red\"";
        limit.stateColours[static_cast<std::size_t>(named - names.begin())] = *chosen;
    }
    return std::nullopt;
}

// A yellow band lies within the red one, and every low bound below every high one.
std::optional<std::string> CheckOrder(const ChannelLimit& limit) {
    if (limit.redLow && limit.yellowLow && limit.yellowLow->value < limit.redLow->value) {
        return std::string("the yellow low bound is below the red one");
    }
    if (limit.redHigh && limit.yellowHigh && limit.yellowHigh->value > limit.redHigh->value) {
        return std::string("the yellow high bound is above the red one");
    }
    for (const auto* low : {&limit.redLow, &limit.yellowLow}) {
        for (const auto* high : {&limit.redHigh, &limit.yellowHigh}) {
            if (*low && *high && (*low)->value >= (*high)->value) {
                return std::string("a low bound is not below a high bound");
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadChannel(const Json& entry, std::size_t channel, ChannelLimit& limit) {
    if (!entry.is_object()) return std::string("not an object of limits");
    for (const auto& [key, value] : entry.items()) {
        std::optional<std::string> fault;
        if (key == "why") {
            if (!value.is_string()) return std::string("why: not a text");
            limit.why = value.get<std::string>();
        } else if (key == "red") {
            fault = ReadBand(value, "red", limit.redLow, limit.redHigh);
        } else if (key == "yellow") {
            fault = ReadBand(value, "yellow", limit.yellowLow, limit.yellowHigh);
        } else if (key == "states") {
            fault = ReadStates(value, channel, limit);
        } else {
            return "\"" + key + "\" is none of why, red, yellow, states";
        }
        if (fault) return fault;
    }
    if (!limit.stateColours.empty() && (limit.redLow || limit.redHigh || limit.yellowLow || limit.yellowHigh)) {
        return std::string("give states or bounds, not both");
    }
    return CheckOrder(limit);
}

std::optional<Fault> ReadHeader(const Json& object, const KeyLines& lines) {
    const auto format = object.find("format");
    if (format == object.end() || !format->is_string() || format->get_ref<const std::string&>() != kFormat) {
        return Fault{lines.OffsetOf("format"), "not a limits file: \"format\" is not \"pelorin-limits\""};
    }
    const auto version = object.find("version");
    if (version == object.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() < kVersion) {
        return Fault{lines.OffsetOf("version"), "version: not a whole number from 1 on"};
    }
    if (version->get<std::uint64_t>() > kVersion) {
        return Fault{lines.OffsetOf("version"), "version " + std::to_string(version->get<std::uint64_t>()) +
                                                    " is newer than this program reads (1)"};
    }
    return std::nullopt;
}

std::optional<Fault> ReadLimits(const Json& object, const KeyLines& lines, LimitSet& limits) {
    if (!object.is_object()) return Fault{0, "not a limits file: no JSON object"};
    if (auto fault = ReadHeader(object, lines)) return fault;
    const auto channels = object.find("channels");
    if (channels == object.end() || !channels->is_object()) {
        return Fault{lines.OffsetOf("channels"), "channels: not an object of channel names"};
    }
    for (const auto& [name, entry] : channels->items()) {
        const std::size_t where = lines.OffsetOf(name, lines.OffsetOf("channels"));
        const auto channel = ChannelOfName(name);
        if (!channel) return Fault{where, "\"" + name + "\" is no channel's name"};
        ChannelLimit limit;
        if (auto fault = ReadChannel(entry, *channel, limit)) return Fault{where, name + ": " + *fault};
        limits.Set(*channel, std::move(limit));
    }
    return std::nullopt;
}

// The library's words after its own "parse error at line 3, column 5: ".
std::string ParseErrorWords(const std::string& what) {
    const std::size_t colon = what.find(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

void Tell(LimitsProblem* problem, LimitsProblem said) {
    if (problem != nullptr) *problem = std::move(said);
}

bool IsAbsoluteFolder(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::optional<LimitSet> ParseLimits(std::string_view json, LimitsProblem* problem) {
    const KeyLines lines(json);
    try {
        Json object;
        try {
            object = Json::parse(json.begin(), json.end());
        } catch (const Json::parse_error& error) {
            // The library counts the byte it stopped at from 1.
            const std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
            Tell(problem, {lines.LineAt(offset), ParseErrorWords(error.what())});
            return std::nullopt;
        }
        LimitSet limits;
        if (auto fault = ReadLimits(object, lines, limits)) {
            Tell(problem, {lines.LineAt(fault->offset), std::move(fault->text)});
            return std::nullopt;
        }
        return limits;
    } catch (const std::exception&) {
        // Only running out of memory gets here: the types were checked before each read.
        Tell(problem, {1, "not read: out of memory"});
        return std::nullopt;
    }
}

std::optional<LimitSet> ReadLimitsFile(const std::string& path, FileResult* result) {
    FileResult read;
    read.path = path;
    std::optional<LimitSet> limits;
    const std::optional<std::string> text =
        ReadSmallFileText(path, kLargestLimitsFile, "larger than 256 KiB, so no limits file", read);
    if (text) {
        LimitsProblem fault;
        limits = ParseLimits(*text, &fault);
        if (limits) {
            limits->sourcePath = path;
        } else {
            read = FileResult::Failed(EINVAL, path, "line " + std::to_string(fault.line) + ": " + fault.fault);
        }
    }
    if (result != nullptr) *result = read;
    return limits;
}

std::string ChooseLimitsPath(const std::string& programFolder, bool programFolderPortable,
                             const std::string& userConfigFolder, const std::string& shipped) {
    std::error_code error;
    const std::string besideProgram = (std::filesystem::path(programFolder) / "limits.json").string();
    if (programFolderPortable && std::filesystem::exists(besideProgram, error)) return besideProgram;
    if (!userConfigFolder.empty()) {
        const std::string users = (std::filesystem::path(userConfigFolder) / "limits.json").string();
        if (std::filesystem::exists(users, error)) return users;
    }
    return shipped;
}

std::string UserConfigFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); IsAbsoluteFolder(config)) {
        return (std::filesystem::path(config) / "pelorin-telemetry").string();
    }
    const auto home = ThisProcessDataHome().home;
    if (!home || !home->starts_with('/')) return {};
    return (std::filesystem::path(*home) / ".config/pelorin-telemetry").string();
}

std::string ShippedLimitsPath(const std::string& programFolder) {
    return (std::filesystem::path(programFolder) / "../share/pelorin-telemetry/limits.json").lexically_normal().string();
}

std::string ThisProgramLimitsPath() {
    std::error_code error;
    const std::string programFolder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
    const bool portable = !error && IsPortableProgramFolder(programFolder);
    return ChooseLimitsPath(programFolder, portable, UserConfigFolder(), ShippedLimitsPath(programFolder));
}

}  // namespace pelorin
