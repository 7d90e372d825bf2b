/*
 * Runs a program, or the current test again, in a child process and reports how it ended. Start
 * forks and execs with argv built from writable copies; Wait reaps the child with wait4, giving
 * its exit status and peak resident size. RunsInOwnProcess marks the child through an environment
 * variable so that the child runs the test instead of starting another child.
 */
#include "support/OwnProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

constexpr const char* kAloneVariable = "PELORIN_TEST_RUNS_ALONE";

struct Child {
    pid_t pid;
    bool quiet;
};

// Starts the program; with `quiet`, its standard output goes to /dev/null.
std::optional<Child> Start(const std::string& program, const std::vector<std::string>& arguments, bool quiet) {
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    // In the child: exit code 127 reports an exec that failed.
    if (pid == 0) {
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return Child{pid, quiet};
}

std::optional<ProcessRun> Wait(const Child& child) {
    int status = 0;
    rusage usage{};
    // A child ended by a signal, or one that was not reaped, gives no result.
    if (::wait4(child.pid, &status, 0, &usage) != child.pid || !WIFEXITED(status)) return std::nullopt;
    return ProcessRun{WEXITSTATUS(status), usage.ru_maxrss};
}

}  // namespace

std::optional<ProcessRun> RunInOwnProcess(const std::string& program, const std::vector<std::string>& arguments) {
    const auto child = Start(program, arguments, true);
    if (!child) return std::nullopt;
    return Wait(*child);
}

bool RunsInOwnProcess() {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    // True means run the body here, because only one test is selected or this is the child;
    // otherwise the test reruns alone in a child that inherits the variable and keeps its output,
    // and false tells the caller to skip the body.
    if (unit.test_to_run_count() == 1 || std::getenv(kAloneVariable) != nullptr) return true;
    const testing::TestInfo& test = *unit.current_test_info();
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    ::setenv(kAloneVariable, "1", 1);
    const auto child = Start("/proc/self/exe", {"--gtest_filter=" + name}, false);
    ::unsetenv(kAloneVariable);
    const auto run = child ? Wait(*child) : std::nullopt;
    EXPECT_TRUE(run && run->exitStatus == 0) << name << " failed in a process of its own; its output is above";
    return false;
}

}  // namespace pelorin::test
