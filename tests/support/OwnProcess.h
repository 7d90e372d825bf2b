#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelorin::test {

// How a program run in a process of its own ended, and the most resident
// memory that process ever held.
struct ProcessRun {
    int exitStatus = -1;
    long peakMemoryKiB = 0;
};

// Runs the program with the arguments to its end, its standard output to
// /dev/null; nullopt when it could not be started or did not exit by itself.
// The peak is the process's own, whatever this process held before.
std::optional<ProcessRun> RunInOwnProcess(const std::string& program, const std::vector<std::string>& arguments);

// True where the calling test runs alone in its process, as ctest runs each
// test. Otherwise, as when the whole test program runs, it runs the test
// once more alone in a process of its own, makes that outcome this test's
// and returns false. A test that measures peak memory starts with it: the
// peak of a process stays at the highest of all tests that ran in it
// before, under which this test's growth would hide.
bool RunsInOwnProcess();

}  // namespace pelorin::test
