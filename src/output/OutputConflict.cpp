/*
 * Decides whether a run would write over one of its own files, before anything is written. Each
 * path becomes an Identity: "-" by what standard output is open on, an existing path by its device
 * and inode after following links, and a path to a file not made yet by its resolved folder plus
 * its name. FindOutputConflict checks each output against the inputs first, then against the
 * outputs before it, and stops at the first match. OutputConflictText turns that match into the
 * message.
 */
#include "output/OutputConflict.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

constexpr std::string_view kStandardOutput = "-";

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;
    // For a file not made yet: its path with the folders resolved.
    std::string path;
};

// A file not made yet is its folder's real path and its name, so that
// "o.csv", "./o.csv", "sub/../o.csv" and its absolute path are one file.
std::string PathOfNewFile(const std::string& path) {
    const std::filesystem::path given(path);
    std::error_code error;
    const std::filesystem::path name = given.filename();
    const std::filesystem::path folder = given.parent_path().empty() ? "." : given.parent_path();
    // On failure `error` is set and realFolder stays empty; the check below then takes the
    // fallback.
    const std::filesystem::path realFolder = std::filesystem::canonical(folder, error);
    // A folder that cannot be resolved, or a name such as "." or "..", gets its absolute path made
    // lexically normal instead.
    if (error || name.empty() || name == "." || name == "..") {
        return std::filesystem::absolute(given, error).lexically_normal().string();
    }
    return (realFolder / name).string();
}

Identity IdentityOf(const std::string& path) {
    struct stat status {};
    const bool found = path == kStandardOutput ? ::fstat(STDOUT_FILENO, &status) == 0
                                               : ::stat(path.c_str(), &status) == 0;
    // A found file leaves `path` empty: existing files are told apart by device and inode only.
    if (found) return {status.st_dev, status.st_ino, true, {}};
    return {0, 0, false, PathOfNewFile(path)};
}

bool SameIdentity(const Identity& left, const Identity& right) {
    // A file that exists and one that does not are never the same.
    if (left.exists != right.exists) return false;
    if (left.exists) return left.device == right.device && left.inode == right.inode;
    return left.path == right.path;
}

// Standard output on a terminal or pipe clashes with nothing: several
// outputs may follow each other there.
bool IsStandardOutputStream(const std::string& path) {
    if (path != kStandardOutput) return false;
    struct stat status {};
    // A failing fstat counts as a stream too, so an unreadable standard output blocks nothing.
    return ::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode);
}

}  // namespace

bool SameFile(const std::string& left, const std::string& right) {
    return SameIdentity(IdentityOf(left), IdentityOf(right));
}

std::optional<OutputConflict> FindOutputConflict(const std::vector<std::string>& inputs,
                                                 const std::vector<std::string>& outputs) {
    std::vector<Identity> inputIdentities;
    for (const std::string& input : inputs) inputIdentities.push_back(IdentityOf(input));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Identity output = IdentityOf(outputs[i]);
        for (std::size_t j = 0; j < inputs.size(); ++j) {
            // An input that does not exist cannot be overwritten, so it never conflicts.
            if (inputIdentities[j].exists && SameIdentity(output, inputIdentities[j])) {
                return OutputConflict{outputs[i], inputs[j], true};
            }
        }
        // Only the check against earlier outputs is skipped here; the input check above still
        // applies to "-".
        if (IsStandardOutputStream(outputs[i])) continue;
        for (std::size_t j = 0; j < i; ++j) {
            // Two "-" outputs never clash with each other, even when standard output is a regular
            // file; such a "-" can still clash with that file named by its path.
            if (outputs[j] == kStandardOutput && outputs[i] == kStandardOutput) continue;
            if (SameIdentity(output, IdentityOf(outputs[j]))) {
                return OutputConflict{outputs[i], outputs[j], false};
            }
        }
    }
    return std::nullopt;
}

std::string OutputConflictText(const OutputConflict& conflict) {
    const auto name = [](const std::string& path) {
        return path == kStandardOutput ? std::string("standard output") : path;
    };
    if (conflict.otherIsInput) {
        return "output " + name(conflict.output) + " is the input " + name(conflict.other) +
               "; refusing to overwrite it";
    }
    // `other` is the earlier output, so the outputs are named in the order they were given.
    return "outputs " + name(conflict.other) + " and " + name(conflict.output) + " are the same file";
}

}  // namespace pelorin
