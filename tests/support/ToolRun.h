#pragma once

#include <string>

namespace pelorin::test {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line, its standard error into `errPath`, and gives
// its exit status (-1 where it did not exit) and both outputs.
ToolRun RunShell(const std::string& command, const std::string& errPath);

// The text quoted for the shell.
std::string ShellQuoted(const std::string& text);

}  // namespace pelorin::test
