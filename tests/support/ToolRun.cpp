/*
 * Runs a shell command through popen, collecting standard output from the pipe while standard
 * error goes to a file, and quotes text as one literal shell word.
 */
#include "support/ToolRun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "support/TempFolder.h"

namespace pelorin::test {

ToolRun RunShell(const std::string& command, const std::string& errPath) {
    ToolRun run;
    FILE* pipe = ::popen((command + " 2>" + ShellQuoted(errPath)).c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> chunk{};
    std::size_t count = 0;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.out.append(chunk.data(), count);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Standard error is read only after pclose has waited for the command, so the file is
    // complete.
    run.err = ReadFileBytes(errPath);
    return run;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // A quote closes the quoting, adds an escaped quote and reopens, so it's becomes
            // 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace pelorin::test
