#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelorin {

// Two paths that name one file, where one of them is to be written.
struct OutputConflict {
    std::string output;
    // The input or the other output that the output would overwrite.
    std::string other;
    bool otherIsInput = false;
};

// True when both paths name the same file: the same device and inode after
// following links, or, for files that do not exist yet, the same name in
// the same folder once the folder's path is resolved.
bool SameFile(const std::string& left, const std::string& right);

// The first output that is the same file as an input or as another output.
// "-" stands for standard output and is compared by what it is open on.
std::optional<OutputConflict> FindOutputConflict(const std::vector<std::string>& inputs,
                                                 const std::vector<std::string>& outputs);

// The message for a conflict, naming both files.
std::string OutputConflictText(const OutputConflict& conflict);

}  // namespace pelorin
