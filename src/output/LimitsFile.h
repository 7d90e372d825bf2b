#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/ChannelLimits.h"
#include "telemetry/FileResult.h"

namespace pelorin {

// The limits file, JSON:
// {"format": "pelorin-limits", "version": 1,
//  "channels": {
//    "Battery 1 Volt": {"why": "...", "red": {"at_or_below": 0.08, "below": 6.0},
//                       "yellow": {"below": 6.4, "above": 8.3}},
//    "Op Mode": {"why": "...", "states": {"SAVE": "yellow"}}}}
// A channel by its name as the window shows it. A bound "below"/"above" puts
// values beyond it out of limits, "at_or_below"/"at_or_above" also a value
// exactly at it. A state channel names its states ("green", "yellow", "red").
// Other keys at the top are passed over, so a file may carry notes.

// What kind of fault a limits text has.
enum class LimitsFaultKind {
    // Not JSON.
    Syntax,
    // JSON, but no limits file of a version this program reads.
    NotLimitsFile,
    // A channel, state, colour or key the file may not name.
    UnknownName,
    // A value of the wrong type, or bounds that do not fit together.
    BadValue,
    // A key written twice in one object: which one was meant is unknown.
    DuplicateKey,
    // A number beyond what a double holds (1e400).
    NumberOutOfRange,
    OutOfMemory,
};

// What is wrong with a limits text, and on which line (from 1).
struct LimitsProblem {
    std::size_t line = 1;
    LimitsFaultKind kind = LimitsFaultKind::Syntax;
    std::string fault;
};

// The limits of a text; nothing on a fault, with the fault in `problem`:
// never some of the limits.
std::optional<LimitSet> ParseLimits(std::string_view json, LimitsProblem* problem);

// Reads a limits file (a regular file, at most 256 KiB); nothing on a fault,
// with the file's result in `result` (EINVAL and "line N: fault" in `what`
// for a text that is no limits file).
std::optional<LimitSet> ReadLimitsFile(const std::string& path, FileResult* result);

// Where the limits are looked up when the user names no file: limits.json
// beside a portable program when there is one, else in the user's
// configuration folder when there is one there, else the one installed
// with the program (`shipped`). A link counts as a file there even when
// what it names is missing (a share that is not mounted): reading it then
// fails and says so, where falling back to the shipped limits would check
// against limits the user did not choose.
std::string ChooseLimitsPath(const std::string& programFolder, bool programFolderPortable,
                             const std::string& userConfigFolder, const std::string& shipped);

// The user's configuration folder of the program: $XDG_CONFIG_HOME/pelorin-telemetry,
// or ~/.config/pelorin-telemetry; empty when neither names an absolute folder.
std::string UserConfigFolder();

// The limits.json installed with a program in `programFolder`:
// ../share/pelorin-telemetry/limits.json from it.
std::string ShippedLimitsPath(const std::string& programFolder);

// The limits file of the running program (found from /proc/self/exe).
std::string ThisProgramLimitsPath();

}  // namespace pelorin
