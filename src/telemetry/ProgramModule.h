#pragma once

#include <string>

namespace pelorin {

// Opens the program's own module `moduleName` and returns its entry point
// `entryPoint`, or null with the reason in `error`. The module is looked for
// beside the program (a build tree or a portable copy), else in
// `folderFromProgram` relative to the program's folder (where the package
// installs it). A module once opened stays open for the rest of the run: its
// functions are in use until the program ends.
void* OpenProgramModuleEntry(const std::string& moduleName, const std::string& entryPoint,
                             const std::string& folderFromProgram, std::string& error);

}  // namespace pelorin
