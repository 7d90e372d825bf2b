/*
 * Checks the descriptor holder, WriteAllBytes and OpenRegularForAppending against real
 * descriptors, pipes, FIFOs and links. A holder must close its number exactly once, whether
 * through moves, move assignment or an explicit Close, and it must report a failed close once
 * without retrying it. WriteAllBytes must keep writing through short writes and signal
 * interruptions, and it must report how many bytes went out before an error.
 * OpenRegularForAppending must refuse FIFOs, devices, directories and symbolic links, append to a
 * regular file, and create a new one by the umask. One case re-runs this binary with a
 * close-failing shim preloaded, then judges the child by its exit status and its captured output.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/LoadFixture.h"
#include "telemetry/FileDescriptor.h"

// The inherited environment, walked to build the child's envp around the variables the shim case
// sets itself.
extern char** environ;

namespace pelorin {
namespace {

using test::ReadFileBytes;
using test::TempFolder;

// Set in the copy of this program that runs with the file call shim preloaded.
constexpr const char* kUnderShimVariable = "PELORIN_TEST_UNDER_FILE_CALL_SHIM";
// The file name the shim is given through PELORIN_SHIM_FAIL_CLOSE; the child opens a file of this
// name so its close is the one expected to fail.
constexpr const char* kFailingName = "close-fails";

// F_GETFD fails with EBADF on a number that names no open descriptor, so this checks a bare number
// without needing a holder.
bool IsOpenNumber(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Sets the umask while it lives; the mode of a new file follows it.
class Umask {
public:
    // umask returns the previous mask, which is kept and put back by the destructor; copying is
    // deleted so the restore happens only once.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

// The holder must close what it held before adopting the moved-in descriptor, so first ends closed
// while second stays open.
TEST(FileDescriptorTest, MoveAssignmentClosesTheDescriptorItHeld) {
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    FileDescriptor held(first);
    held = FileDescriptor(second);
    EXPECT_EQ(held.Get(), second);
    EXPECT_EQ(::fcntl(first, F_GETFD), -1);
    // errno is read straight after the failing fcntl, before any other call can change it.
    EXPECT_EQ(errno, EBADF);
    EXPECT_GE(::fcntl(second, F_GETFD), 0);
}

// Moves pass the number along without closing it; only the destruction of the last holder, at the
// block's end, closes fd.
TEST(FileDescriptorTest, AMoveHandsTheDescriptorOnAndTheEndClosesIt) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        FileDescriptor first(fd);
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(second.Get(), fd);
        // A moved-from holder closes nothing when it goes.
        FileDescriptor emptied(std::move(second));
        // Assigning an empty holder into the moved-from one must close nothing, so fd stays open
        // while emptied still owns it.
        second = FileDescriptor();
        EXPECT_TRUE(IsOpenNumber(fd));
    }
    EXPECT_FALSE(IsOpenNumber(fd));
}

// A descriptor closed behind the holder's back: the close fails and says why.
TEST(FileDescriptorTest, AFailedCloseIsReportedOnceAndNotRetried) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::close(fd), 0);
    // held adopts a number that was already closed.
    FileDescriptor held(fd);
    // The first Close returns close()'s errno and empties the holder anyway; the second finds
    // nothing to close and returns 0.
    EXPECT_EQ(held.Close(), EBADF);
    EXPECT_FALSE(held.IsOpen());
    EXPECT_EQ(held.Close(), 0);
}

// The shim makes close() fail with EIO after closing, as a close that
// reports a lost write does: the failure is told, the descriptor is gone and
// is never closed again (its number may already name another file).
TEST(FileDescriptorTest, ACloseThatLosesAWriteIsReportedAsSuch) {
    // Only the spawned copy has the marker set and the shim loaded, so this branch does the real
    // check and returns.
    if (std::getenv(kUnderShimVariable) != nullptr) {
        TempFolder folder;
        FileResult failure;
        FileDescriptor fd = OpenRegularForAppending(folder.File(kFailingName), failure);
        ASSERT_TRUE(fd.IsOpen()) << failure.Text();
        const int number = fd.Get();
        EXPECT_EQ(fd.Close(), EIO);
        EXPECT_FALSE(fd.IsOpen());
        // The number is gone even though close reported failure, which is why the holder must not
        // retry it.
        EXPECT_FALSE(IsOpenNumber(number));
        EXPECT_EQ(fd.Close(), 0);
        return;
    }
    // In the parent, this same binary is spawned and filtered to this one case, with the shim
    // preloaded and the marker set; the parent then judges the run by its exit status and its
    // stdout.
    TempFolder folder;
    const std::string output = folder.File("child.txt");
    // /proc/self/exe resolves to the running executable, so the child is an exact copy of this
    // test binary.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {self, "--gtest_filter=FileDescriptorTest.ACloseThatLosesAWriteIsReportedAsSuch"};
    std::vector<std::string> environment = {std::string(kUnderShimVariable) + "=1",
                                            std::string("LD_PRELOAD=") + PELORIN_FILE_CALL_SHIM,
                                            std::string("PELORIN_SHIM_FAIL_CLOSE=") + kFailingName};
    // verify_asan_link_order=0 turns off AddressSanitizer's check that its runtime loads first,
    // which a preloaded shim would fail; any options the parent already had are kept ahead of it.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
        environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":verify_asan_link_order=0");
    } else {
        environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    // Inherited variables are copied except LD_PRELOAD and ASAN_OPTIONS, which were set above, and
    // GTEST_ ones, which could change which tests the child runs or how it reports.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("ASAN_OPTIONS=") &&
            !entry.starts_with("GTEST_")) {
            environment.emplace_back(entry);
        }
    }
    // argv and envp point into the strings held by arguments and environment, which outlive the
    // spawn; both end with the null pointer posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    // Waiting first ensures the child has finished writing the output before it is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string told = ReadFileBytes(output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << told;
    // The case ran in the copy, and passed there.
    EXPECT_NE(told.find("[  PASSED  ] 1 test."), std::string::npos) << told;
}

// Writes 4 MiB into a pipe while a 200-microsecond timer keeps interrupting, and checks every byte
// arrives once and in order.
TEST(WriteAllBytesTest, GoesOnAfterShortWritesAndInterruptions) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    // 4 << 20 is 4194304 bytes, far more than a pipe buffer holds, so the write blocks again and
    // again and the timer keeps catching it.
    std::string bytes(std::size_t{4} << 20, '\0');
    // The pattern varies with position, so a lost, repeated or reordered chunk shows up in the
    // final comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4093);
    std::string received;
    // The reader drains the pipe until end of file and retries reads that EINTR cut short; errno
    // is tested only after a failed read.
    std::thread reader([&] {
        char piece[4096];
        for (;;) {
            // The timer's signal may come to this thread as well.
            const ssize_t count = ::read(readEnd.Get(), piece, sizeof piece);
            if (count > 0) {
                received.append(piece, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                break;
            }
        }
    });
    // A timer signal without SA_RESTART: a write blocked on the full pipe
    // returns early, with what it wrote so far or with EINTR.
    struct sigaction action {};
    // The handler does nothing, and sa_flags stays 0, so the signal interrupts blocked calls
    // instead of restarting them.
    action.sa_handler = [](int) {};
    struct sigaction saved {};
    ::sigaction(SIGALRM, &action, &saved);
    // {0, 200} is 200 microseconds, both for the first expiry and for the interval.
    itimerval every{{0, 200}, {0, 200}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    std::size_t written = 0;
    const int error = WriteAllBytes(writeEnd.Get(), bytes, &written);
    // The timer is stopped before the saved action returns, so no further SIGALRM arrives under
    // the earlier disposition.
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &saved, nullptr);
    // Closing the write end gives the reader end of file; joining before comparing means received
    // is complete and no longer touched.
    writeEnd.Close();
    reader.join();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(written, bytes.size());
    EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes arrived";
}

// Checks that an error comes back with the count of bytes written before it, both after a partial
// write and on a first write that fails.
TEST(WriteAllBytesTest, TellsTheFailureAndHowMuchWentOutBeforeIt) {
    TempFolder folder;
    const std::string path = folder.File("limited.txt");
    const std::string bytes(300, 'x');
    {
        FileResult failure;
        FileDescriptor fd = OpenRegularForAppending(path, failure);
        ASSERT_TRUE(fd.IsOpen());
        const test::FileSizeLimit limit(100);
        std::size_t written = 0;
        // The first write stops short at the limit; the next one fails.
        EXPECT_EQ(WriteAllBytes(fd.Get(), bytes, &written), EFBIG);
        // written counts only what reached the file: 100 of the 300 bytes.
        EXPECT_EQ(written, 100u);
    }
    // The limit ended with the block, and the file holds exactly the reported 100 bytes.
    EXPECT_EQ(ReadFileBytes(path), std::string(100, 'x'));

    const int closed = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(closed, 0);
    ::close(closed);
    // written starts at 1 to show that a failure on the very first write sets it to 0.
    std::size_t written = 1;
    EXPECT_EQ(WriteAllBytes(closed, "abc", &written), EBADF);
    EXPECT_EQ(written, 0u);
    // /dev/null opened read-only, so any write to it fails with EBADF.
    const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    FileDescriptor held(readOnly);
    EXPECT_EQ(WriteAllBytes(held.Get(), "abc"), EBADF);
    // An empty buffer succeeds even on a descriptor that cannot be written.
    EXPECT_EQ(WriteAllBytes(held.Get(), ""), 0);
}

// Each path is refused, and the failure carries the errno, the explanation and the exact path
// given.
TEST(OpenRegularForAppendingTest, RefusesAllButARegularFileOrANewOne) {
    TempFolder folder;
    const std::string fifo = folder.File("pass.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string heardFifo = folder.File("heard.fifo");
    ASSERT_EQ(::mkfifo(heardFifo.c_str(), 0600), 0);
    // With a reader present on heardFifo, a non-blocking open for writing succeeds there and the
    // later type check refuses it (EINVAL); pass.fifo has no reader, so its open fails with ENXIO.
    FileDescriptor listener(::open(heardFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(listener.IsOpen());
    const std::string earlier = folder.Write("earlier.kss", std::string("x"));
    std::filesystem::create_symlink("/dev/null", folder.File("null-link.kss"));
    std::filesystem::create_symlink(earlier, folder.File("file-link.kss"));
    struct Case {
        std::string path;
        int code;
        std::string what;
    };
    // ENXIO, EISDIR, ELOOP and ENOENT come from the open itself and carry no explanation; EINVAL
    // marks a file that opened but is not regular. Both links give ELOOP, whatever they point at.
    const Case cases[] = {
        {fifo, ENXIO, "not a regular file"},
        {heardFifo, EINVAL, "not a regular file"},
        {"/dev/null", EINVAL, "not a regular file"},
        {folder.Path().string(), EISDIR, ""},
        {folder.File("null-link.kss"), ELOOP, "a symbolic link, not a regular file"},
        {folder.File("file-link.kss"), ELOOP, "a symbolic link, not a regular file"},
        {folder.File("missing/new.kss"), ENOENT, ""},
    };
    for (const Case& c : cases) {
        FileResult failure;
        const FileDescriptor fd = OpenRegularForAppending(c.path, failure);
        EXPECT_FALSE(fd.IsOpen()) << c.path;
        EXPECT_EQ(failure.code, c.code) << c.path;
        EXPECT_EQ(failure.what, c.what) << c.path;
        EXPECT_EQ(failure.path, c.path);
    }
    // The link to earlier was refused before anything was written through it, so earlier keeps its
    // single byte.
    EXPECT_EQ(ReadFileBytes(earlier), "x");
    char byte = 0;
    // read returns 0, end of file, only when no writer holds the FIFO; this shows the refused open
    // left none behind and wrote nothing.
    EXPECT_EQ(::read(listener.Get(), &byte, 1), 0);
}

// Checks appending to an existing file and the mode of newly created ones.
TEST(OpenRegularForAppendingTest, AppendsToAFileAndMakesANewOneByTheUmask) {
    TempFolder folder;
    const std::string earlier = folder.Write("earlier.kss", std::string("old "));
    // failure starts as a failure so the check can see that a successful open resets it to Ok.
    FileResult failure = FileResult::Failed(EIO, "before", "");
    {
        const FileDescriptor fd = OpenRegularForAppending(earlier, failure);
        ASSERT_TRUE(fd.IsOpen());
        EXPECT_TRUE(failure.Ok());
        // Blocking again: the descriptor was opened without blocking only to
        // pass over a FIFO.
        EXPECT_EQ(::fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(WriteAllBytes(fd.Get(), "new"), 0);
    }
    EXPECT_EQ(ReadFileBytes(earlier), "old new");
    // A new file must get 0666 with the mask's bits cleared: 022 gives 0644, 077 gives 0600, and
    // 002 gives 0664.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        // to_string prints the mask in decimal (022 becomes "18"), which only serves to keep the
        // three names apart.
        const std::string path = folder.File("new-" + std::to_string(mask) + ".kss");
        {
            const Umask umask(mask);
            const FileDescriptor fd = OpenRegularForAppending(path, failure);
            ASSERT_TRUE(fd.IsOpen()) << failure.Text();
        }
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << path;
    }
}

}  // namespace
}  // namespace pelorin
