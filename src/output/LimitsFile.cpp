/*
 * Reads a JSON limits file into a LimitSet and chooses which limits file the program uses.
 * ParseLimits parses with a callback that tracks the key path of each open object and the first
 * key written twice. It then checks the header, reads each named channel's bands or state colours,
 * and checks their order. Each failure is reported as a line number and text, the line found by
 * searching the raw text for quoted keys. ReadLimitsFile adds a size cap and file errors, and
 * ThisProgramLimitsPath picks a portable copy, the user's config folder or the shipped file.
 */
#include "output/LimitsFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/DefaultPacketLogPath.h"
#include "output/SmallFileText.h"
#include "telemetry/StateNames.h"

namespace pelorin {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kFormat = "pelorin-limits";
constexpr std::uint64_t kVersion = 1;
// 256 KiB. A larger file is refused with the text passed to ReadSmallFileText below.
constexpr std::size_t kLargestLimitsFile = std::size_t{256} * 1024;

// The JSON library keeps no positions of values, so a fault is placed at
// the first line where its key is written, searched from the channel's own
// key on: the line a user looks at to mend it.
class KeyLines {
public:
    explicit KeyLines(std::string_view text) : text_(text) {}

    // When the quoted key is not found, `from` is given back, so a chain of searches stays at the
    // last place found rather than jumping to the end.
    std::size_t OffsetOf(std::string_view key, std::size_t from = 0) const {
        const std::string quoted = "\"" + std::string(key) + "\"";
        const std::size_t found = text_.find(quoted, from);
        return found == std::string_view::npos ? from : found;
    }
    // Line numbers count from 1: the LF bytes before the offset, plus one. An offset past the text
    // counts every LF.
    std::size_t LineAt(std::size_t offset) const {
        const std::size_t end = std::min(offset, text_.size());
        return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    }

private:
    std::string_view text_;
};

using Kind = LimitsFaultKind;

// A fault of a part of the file, before its place is known.
struct Problem {
    Kind kind = Kind::BadValue;
    std::string text;
};

// A problem with its byte offset in the text, turned into a line number only when reported.
struct Fault {
    std::size_t offset = 0;
    Kind kind = Kind::BadValue;
    std::string text;
};

// Follows the parse: the key each open object is at, and the first key
// written twice in one object (the library keeps the last value of such a
// key, so one entry would silently win over the other).
class KeyWatch {
public:
    // Each object or array start opens a level and each end closes one, while keys go to TakeKey.
    // Returning true keeps every value, so the parsed result is unchanged.
    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                open_.emplace_back();
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!open_.empty()) open_.pop_back();
                break;
            case Json::parse_event_t::key:
                TakeKey(parsed.get<std::string>());
                break;
            case Json::parse_event_t::value:
                break;
        }
        return true;
    }

    // The keys from the top down to the one written twice; empty when none was.
    const std::vector<std::string>& Duplicate() const { return duplicate_; }

    // Where the value being read now begins at the earliest: at the key
    // it belongs to.
    std::size_t CurrentOffset(const KeyLines& lines) const {
        // Chains the searches through the open levels' keys from the outside in, so each key is
        // looked for only after its parent's. A level with an empty key, such as an array, adds
        // nothing.
        std::size_t offset = 0;
        for (const Level& level : open_) {
            if (!level.key.empty()) offset = lines.OffsetOf(level.key, offset);
        }
        return offset;
    }

private:
    // keys holds every key met so far in this object; key is the latest, the one whose value is
    // being read.
    struct Level {
        std::set<std::string> keys;
        std::string key;
    };

    void TakeKey(std::string key) {
        // A key outside any open level is ignored.
        if (open_.empty()) return;
        Level& level = open_.back();
        // Only the first duplicate is kept; later ones leave duplicate_ unchanged.
        if (!level.keys.insert(key).second && duplicate_.empty()) {
            for (const Level& outer : open_) {
                // Builds the path from the outer levels' latest keys down to the doubled one. A
                // "red" written twice in channel "Battery 1 Volt" gives {"channels", "Battery 1
                // Volt", "red"}.
                if (&outer != &level) duplicate_.push_back(outer.key);
            }
            duplicate_.push_back(key);
        }
        level.key = std::move(key);
    }

    std::vector<Level> open_;
    std::vector<std::string> duplicate_;
};

// The second writing of a key written twice: its first writing is found
// from the keys above it on, and the second after the first.
Fault DuplicateKeyFault(const std::vector<std::string>& keys, const KeyLines& lines) {
    std::size_t offset = 0;
    // Walks the parent keys in order to the object holding the duplicate, then finds the first
    // writing from there. The place reported is the next writing after it.
    for (std::size_t index = 0; index + 1 < keys.size(); ++index) offset = lines.OffsetOf(keys[index], offset);
    const std::size_t first = lines.OffsetOf(keys.back(), offset);
    std::string where;
    // For the path above this gives the prefix "Battery 1 Volt: " before the quoted key.
    for (std::size_t index = 0; index + 1 < keys.size(); ++index) {
        // The channels are named without the object that holds them all.
        if (index == 0 && keys[index] == "channels") continue;
        where += keys[index] + ": ";
    }
    return Fault{lines.OffsetOf(keys.back(), first + 1), Kind::DuplicateKey,
                 where + "\"" + keys.back() + "\" is written twice, so which one is meant is unknown"};
}

std::optional<std::size_t> ChannelOfName(std::string_view name) {
    // Names must match a channel table name exactly, case included.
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
std::optional<Problem> ReadBand(const Json& band, std::string_view colour, std::optional<LimitBound>& low,
                                std::optional<LimitBound>& high) {
    const std::string name(colour);
    if (!band.is_object()) return Problem{Kind::BadValue, name + ": not an object of bounds"};
    for (const auto& [key, value] : band.items()) {
        // below and at_or_below fill `low`, above and at_or_above fill `high`, and the at_or_
        // prefix makes a bound inclusive. {"below": 6, "at_or_above": 9} gives low 6 exclusive and
        // high 9 inclusive.
        const bool isLow = key == "below" || key == "at_or_below";
        const bool isHigh = key == "above" || key == "at_or_above";
        if (!isLow && !isHigh) {
            return Problem{Kind::UnknownName, name + ": \"" + key + "\" is none of below, at_or_below, above, at_or_above"};
        }
        if (!value.is_number() || !std::isfinite(value.get<double>())) {
            return Problem{Kind::BadValue, name + " " + key + ": not a number"};
        }
        std::optional<LimitBound>& bound = isLow ? low : high;
        // A second low or high key in one band, such as below together with at_or_below, is
        // refused rather than one overriding the other.
        if (bound) return Problem{Kind::BadValue, name + ": two " + (isLow ? "low" : "high") + " bounds"};
        bound = LimitBound{value.get<double>(), key.starts_with("at_or_")};
    }
    return std::nullopt;
}

// Reads {"SAVE": "yellow"} of a state channel.
std::optional<Problem> ReadStates(const Json& states, std::size_t channel, ChannelLimit& limit) {
    const auto names = StateNamesOfKind(ChannelTable::At(channel).kind);
    // State colours are read only for channels whose kind has state names.
    if (names.empty()) return Problem{Kind::BadValue, "states: this channel shows numbers, not states"};
    if (!states.is_object()) return Problem{Kind::BadValue, "states: not an object of state colours"};
    // Every state starts green and only states named in the file change, so {"SAVE": "yellow"}
    // leaves the others green.
    limit.stateColours.assign(names.size(), LimitColour::Green);
    for (const auto& [state, colour] : states.items()) {
        const auto named = std::find(names.begin(), names.end(), state);
        if (named == names.end()) return Problem{Kind::UnknownName, "states: \"" + state + "\" is no state of this channel"};
        const auto chosen = ColourOfName(colour);
        if (!chosen) return Problem{Kind::UnknownName, "states: " + state + ": not \"green\", \"yellow\" or \"red\""};
        // A state's colour goes in the slot of that state's position in the kind's name list.
        limit.stateColours[static_cast<std::size_t>(named - names.begin())] = *chosen;
    }
    return std::nullopt;
}

// A yellow band lies within the red one, and every low bound below every high one.
std::optional<Problem> CheckOrder(const ChannelLimit& limit) {
    // A yellow low bound may equal the red one but not lie below it. Red below 6 with yellow below
    // 5.5 is refused.
    if (limit.redLow && limit.yellowLow && limit.yellowLow->value < limit.redLow->value) {
        return Problem{Kind::BadValue, "the yellow low bound is below the red one"};
    }
    if (limit.redHigh && limit.yellowHigh && limit.yellowHigh->value > limit.redHigh->value) {
        return Problem{Kind::BadValue, "the yellow high bound is above the red one"};
    }
    // Each low bound is checked against each high bound, and equal values fail. Red below 10 with
    // red above 10 is refused.
    for (const auto* low : {&limit.redLow, &limit.yellowLow}) {
        for (const auto* high : {&limit.redHigh, &limit.yellowHigh}) {
            if (*low && *high && (*low)->value >= (*high)->value) {
                return Problem{Kind::BadValue, "a low bound is not below a high bound"};
            }
        }
    }
    return std::nullopt;
}

std::optional<Problem> ReadChannel(const Json& entry, std::size_t channel, ChannelLimit& limit) {
    if (!entry.is_object()) return Problem{Kind::BadValue, "not an object of limits"};
    for (const auto& [key, value] : entry.items()) {
        std::optional<Problem> fault;
        // The first fault in the entry ends its read.
        if (key == "why") {
            if (!value.is_string()) return Problem{Kind::BadValue, "why: not a text"};
            limit.why = value.get<std::string>();
        } else if (key == "red") {
            fault = ReadBand(value, "red", limit.redLow, limit.redHigh);
        } else if (key == "yellow") {
            fault = ReadBand(value, "yellow", limit.yellowLow, limit.yellowHigh);
        } else if (key == "states") {
            fault = ReadStates(value, channel, limit);
        } else {
            return Problem{Kind::UnknownName, "\"" + key + "\" is none of why, red, yellow, states"};
        }
        if (fault) return fault;
    }
    // An empty states object still fills stateColours with green, so it too cannot be combined
    // with bounds.
    if (!limit.stateColours.empty() && (limit.redLow || limit.redHigh || limit.yellowLow || limit.yellowHigh)) {
        return Problem{Kind::BadValue, "give states or bounds, not both"};
    }
    return CheckOrder(limit);
}

std::optional<Fault> ReadHeader(const Json& object, const KeyLines& lines) {
    const auto format = object.find("format");
    // format must be exactly the string "pelorin-limits".
    if (format == object.end() || !format->is_string() || format->get_ref<const std::string&>() != kFormat) {
        return Fault{lines.OffsetOf("format"), Kind::NotLimitsFile,
                     "not a limits file: \"format\" is not \"pelorin-limits\""};
    }
    const auto version = object.find("version");
    // version must be an unsigned whole number. A negative, fractional or text version fails here,
    // and 0 is below 1.
    if (version == object.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() < kVersion) {
        return Fault{lines.OffsetOf("version"), Kind::NotLimitsFile, "version: not a whole number from 1 on"};
    }
    // A newer version is refused rather than read by this version's rules.
    if (version->get<std::uint64_t>() > kVersion) {
        return Fault{lines.OffsetOf("version"), Kind::NotLimitsFile, "version " + std::to_string(version->get<std::uint64_t>()) +
                                                    " is newer than this program reads (1)"};
    }
    return std::nullopt;
}

std::optional<Fault> ReadLimits(const Json& object, const KeyLines& lines, LimitSet& limits) {
    if (!object.is_object()) return Fault{0, Kind::NotLimitsFile, "not a limits file: no JSON object"};
    if (auto fault = ReadHeader(object, lines)) return fault;
    const auto channels = object.find("channels");
    if (channels == object.end() || !channels->is_object()) {
        return Fault{lines.OffsetOf("channels"), Kind::BadValue, "channels: not an object of channel names"};
    }
    for (const auto& [name, entry] : channels->items()) {
        // The channel's key is searched for from the "channels" key on, so an earlier use of the
        // same word elsewhere is not the place reported.
        const std::size_t where = lines.OffsetOf(name, lines.OffsetOf("channels"));
        const auto channel = ChannelOfName(name);
        if (!channel) return Fault{where, Kind::UnknownName, "\"" + name + "\" is no channel's name"};
        ChannelLimit limit;
        if (auto fault = ReadChannel(entry, *channel, limit)) {
            return Fault{where, fault->kind, name + ": " + fault->text};
        }
        // A name written twice under "channels" was already refused by the duplicate check, so
        // each channel is set once.
        limits.Set(*channel, std::move(limit));
    }
    return std::nullopt;
}

// The library's words after its own "parse error at line 3, column 5: ".
std::string ParseErrorWords(const std::string& what) {
    const std::size_t colon = what.find(": ");
    // Without ": " the whole message is kept.
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

void Tell(LimitsProblem* problem, LimitsProblem said) {
    if (problem != nullptr) *problem = std::move(said);
}

bool IsAbsoluteFolder(const char* path) { return path != nullptr && path[0] == '/'; }

// A name in its folder: a link whose target is missing counts.
bool IsThereEvenAsALink(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link with a missing target still counts. An
    // error yields a not-found status, and so false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// "a link to X, which is missing" for a link whose target is missing.
std::string MissingLinkTarget(const std::string& path) {
    std::error_code error;
    // Only a link gives text; a link whose target cannot be read gives none.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return {};
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return {};
    return "a link to " + target.string() + ", which is missing (a share not mounted?)";
}

}  // namespace

// Checks run in order: syntax, number range, duplicate keys, then header and content. The first
// failure fills `problem`, when given, and returns no set.
std::optional<LimitSet> ParseLimits(std::string_view json, LimitsProblem* problem) {
    const KeyLines lines(json);
    try {
        Json object;
        KeyWatch watch;
        try {
            object = Json::parse(json.begin(), json.end(), std::ref(watch));
        } catch (const Json::parse_error& error) {
            // The library counts the byte it stopped at from 1.
            const std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
            Tell(problem, {lines.LineAt(offset), Kind::Syntax, ParseErrorWords(error.what())});
            return std::nullopt;
        } catch (const Json::out_of_range& error) {
            // A number that overflows a double; the library tells neither its
            // place nor anything but its text, which is found from the key
            // being read on.
            std::string number = error.what();
            // Takes the text after the first single quote and drops its last character. With no
            // quote, the number is empty and the place of the key being read is used.
            const std::size_t open = number.find('\'');
            number = open == std::string::npos ? std::string() : number.substr(open + 1);
            if (!number.empty()) number.pop_back();
            const std::size_t from = watch.CurrentOffset(lines);
            // The number is searched for from the key being read on, so an equal number earlier in
            // the file is passed over.
            const std::size_t found = number.empty() ? std::string_view::npos : json.find(number, from);
            Tell(problem, {lines.LineAt(found == std::string_view::npos ? from : found), Kind::NumberOutOfRange,
                           "number out of range: " + number});
            return std::nullopt;
        }
        // Checked before the content, so a doubled key is reported even where the kept value alone
        // would pass.
        if (!watch.Duplicate().empty()) {
            const Fault fault = DuplicateKeyFault(watch.Duplicate(), lines);
            Tell(problem, {lines.LineAt(fault.offset), fault.kind, fault.text});
            return std::nullopt;
        }
        LimitSet limits;
        if (auto fault = ReadLimits(object, lines, limits)) {
            Tell(problem, {lines.LineAt(fault->offset), fault->kind, std::move(fault->text)});
            return std::nullopt;
        }
        return limits;
    } catch (const std::exception&) {
        // Only running out of memory gets here: the types were checked before each read.
        Tell(problem, {1, Kind::OutOfMemory, "not read: out of memory"});
        return std::nullopt;
    }
}

std::optional<LimitSet> ReadLimitsFile(const std::string& path, FileResult* result) {
    FileResult read;
    read.path = path;
    std::optional<LimitSet> limits;
    // Without text, `read` carries the reason in its code and words.
    const std::optional<std::string> text =
        ReadSmallFileText(path, kLargestLimitsFile, "larger than 256 KiB, so no limits file", read);
    // A missing file with no words yet may be a link whose target is gone, and then the target is
    // named. For any other path the words stay empty.
    if (!text && read.code == ENOENT && read.what.empty()) read.what = MissingLinkTarget(path);
    if (text) {
        LimitsProblem fault;
        limits = ParseLimits(*text, &fault);
        if (limits) {
            limits->sourcePath = path;
        } else {
            // A parse fault replaces the read's result with EINVAL and "line N: text".
            read = FileResult::Failed(EINVAL, path, "line " + std::to_string(fault.line) + ": " + fault.fault);
        }
    }
    // result is written in every case, success included; sourcePath is set only on a set that was
    // read.
    if (result != nullptr) *result = read;
    return limits;
}

std::string ChooseLimitsPath(const std::string& programFolder, bool programFolderPortable,
                             const std::string& userConfigFolder, const std::string& shipped) {
    // Order of choice: beside the program when the folder is portable and the name exists, even as
    // a link; then the user's config folder; then the shipped path, which is not checked.
    const std::string besideProgram = (std::filesystem::path(programFolder) / "limits.json").string();
    if (programFolderPortable && IsThereEvenAsALink(besideProgram)) return besideProgram;
    if (!userConfigFolder.empty()) {
        const std::string users = (std::filesystem::path(userConfigFolder) / "limits.json").string();
        if (IsThereEvenAsALink(users)) return users;
    }
    return shipped;
}

std::string UserConfigFolder() {
    // XDG_CONFIG_HOME counts only as an absolute path; otherwise .config under the home folder is
    // used.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); IsAbsoluteFolder(config)) {
        return (std::filesystem::path(config) / "pelorin-telemetry").string();
    }
    const auto home = ThisProcessDataHome().home;
    // No home, or a relative one, gives an empty folder, which ChooseLimitsPath skips.
    if (!home || !home->starts_with('/')) return {};
    return (std::filesystem::path(*home) / ".config/pelorin-telemetry").string();
}

std::string ShippedLimitsPath(const std::string& programFolder) {
    // A program folder "/usr/bin" gives "/usr/share/pelorin-telemetry/limits.json" once
    // lexically_normal resolves the "..".
    return (std::filesystem::path(programFolder) / "../share/pelorin-telemetry/limits.json").lexically_normal().string();
}

std::string ThisProgramLimitsPath() {
    std::error_code error;
    // When the link cannot be read, programFolder is empty and portable is false, so the portable
    // copy is never chosen.
    const std::string programFolder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
    const bool portable = !error && IsPortableProgramFolder(programFolder);
    return ChooseLimitsPath(programFolder, portable, UserConfigFolder(), ShippedLimitsPath(programFolder));
}

}  // namespace pelorin
