/*
 * Exercises whole-file replacement through WriteTextFile and ReplacementFile, and also covers
 * settings loading and AppendOnlyFile's start check. A replacement writes to a hidden temporary
 * beside the target and replaces the target only on commit, so a failure leaves the old bytes and
 * no extra names in the folder. Links are written through to their target, and the old mode is
 * kept. One case forks a writer that kills itself mid-write, then plants temporaries to pin down
 * which leftovers the next replacement removes. Settings are read only from a regular file and
 * only up to kMaxSettingsSize.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "output/ReplacementFile.h"
#include "output/TextFile.h"
#include "support/FileSizeLimit.h"
#include "support/LoadFixture.h"
#include "telemetry/AppendOnlyFile.h"
#include "telemetry/Settings.h"

namespace pelorin {
namespace {

using test::ReadFileBytes;
using test::TempFolder;

// Sorted so whole listings compare with ==; a leading '.' sorts before letters, which puts
// temporaries ahead of the target.
std::vector<std::string> FolderNames(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Replacing 5000 bytes with 5 must leave exactly the new bytes, the 0640 mode of the old file, and
// no temporary.
TEST(WriteTextFileTest, ReplacesTheWholeFileAndKeepsItsMode) {
    TempFolder folder;
    const std::string path = folder.Write("out.csv", std::string(5000, 'x'));
    ::chmod(path.c_str(), 0640);
    const FileResult result = WriteTextFile(path, "short");
    ASSERT_TRUE(result.Ok()) << result.Text();
    EXPECT_EQ(ReadFileBytes(path), "short");
    struct stat status {};
    ::stat(path.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"out.csv"});
}

TEST(WriteTextFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
    TempFolder folder;
    const std::string old = "the earlier good export\r\n";
    const std::string path = folder.Write("out.csv", old);
    // Declared outside the block so the file size limit ends before the checks read anything back.
    FileResult result;
    {
        const test::FileSizeLimit limit(4096);
        // The 4096-byte limit makes the 100000-byte write fail partway, with EFBIG.
        result = WriteTextFile(path, std::string(100000, 'y'));
    }
    EXPECT_EQ(result.code, EFBIG);
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"out.csv"});
}

TEST(WriteTextFileTest, TellsWhyAndFollowsLinks) {
    TempFolder folder;
    // /dev/full refuses every write with ENOSPC, which Text() shows beside the path.
    const FileResult full = WriteTextFile("/dev/full", "bytes");
    EXPECT_EQ(full.code, ENOSPC);
    EXPECT_EQ(full.Text(), "/dev/full: disk full");

    const FileResult noFolder = WriteTextFile(folder.File("no/such/out.csv"), "bytes");
    EXPECT_EQ(noFolder.code, ENOENT);

    const FileResult intoFolder = WriteTextFile(folder.Path().string(), "bytes");
    EXPECT_EQ(intoFolder.code, EISDIR);

    const std::string target = folder.Write("real.csv", std::string("old"));
    std::filesystem::create_symlink(target, folder.File("link.csv"));
    // Writing through a link keeps the link and replaces its target's bytes.
    ASSERT_TRUE(WriteTextFile(folder.File("link.csv"), "new").Ok());
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.csv")));
    EXPECT_EQ(ReadFileBytes(target), "new");
}

TEST(WriteTextFileTest, AFileWithoutWritePermissionIsRefusedAndKept) {
    TempFolder folder;
    // No write bit at all refuses even root, whom the bits do not bind.
    for (const mode_t mode : {0444, 0400, 0555}) {
        const std::string path = folder.Write("locked.csv", "not to be replaced");
        ::chmod(path.c_str(), mode);
        const FileResult result = WriteTextFile(path, "new bytes");
        // The refusal is EACCES for every mode without a write bit, and it names the path given.
        EXPECT_EQ(result.code, EACCES) << std::oct << mode;
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(ReadFileBytes(path), "not to be replaced") << std::oct << mode;
        // Neither the target nor any temporary changed: the refusal comes before anything is made.
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"locked.csv"}) << std::oct << mode;
        ::chmod(path.c_str(), 0644);
    }
    // A link to a locked file is refused as the file is.
    const std::string path = folder.Write("locked.csv", "not to be replaced");
    ::chmod(path.c_str(), 0444);
    // The link points at a 0444 file and must be refused just as the file itself is.
    std::filesystem::create_symlink(path, folder.File("link.csv"));
    EXPECT_EQ(WriteTextFile(folder.File("link.csv"), "new bytes").code, EACCES);
    EXPECT_EQ(ReadFileBytes(path), "not to be replaced");
}

// Writes go only to the temporary; destroying the file without Commit removes the temporary and
// leaves the target alone.
TEST(ReplacementFileTest, NothingReplacesTheTargetUntilItIsCommitted) {
    TempFolder folder;
    const std::string path = folder.Write("year.table", "last year");
    {
        ReplacementFile file(path);
        file.Write("this year, first half");
        EXPECT_EQ(ReadFileBytes(path), "last year");
        // While writing, a temporary exists beside the target and holds the bytes written so far.
        ASSERT_FALSE(file.TemporaryPath().empty());
        EXPECT_EQ(ReadFileBytes(file.TemporaryPath()), "this year, first half");
    }
    EXPECT_EQ(ReadFileBytes(path), "last year");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"year.table"});
    ReplacementFile file(path);
    file.Write("this year, ");
    file.Write("whole");
    // Two Writes accumulate, and only Commit puts their bytes in place of the target.
    ASSERT_TRUE(file.Commit().Ok());
    EXPECT_EQ(ReadFileBytes(path), "this year, whole");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"year.table"});
}

// Sets a file's time of last change `seconds` back.
void MakeOlder(const std::string& path, std::time_t seconds) {
    // Access and modification times are both set back; AT_SYMLINK_NOFOLLOW acts on the entry
    // itself rather than on anything it points to.
    const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A writer killed mid-export leaves its temporary, and the next replacement of the same target
// removes only leftovers that match the pattern and are stale.
TEST(ReplacementFileTest, TheTemporaryOfAKilledWriterIsRemovedByTheNextAndNothingElse) {
    TempFolder folder;
    const std::string path = folder.Write("out.csv", "the old export");
    // A writer killed in the middle of its export.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child makes a temporary, then SIGKILLs itself, so no destructor runs and the temporary
    // stays.
    if (writer == 0) {
        ReplacementFile file(path);
        file.Write("half an exp");
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> names = FolderNames(folder);
    ASSERT_EQ(names.size(), 2u);
    // '.' sorts before 'o', so names[0] is the temporary and names[1] is out.csv.
    const std::string killed = names[0];
    // A temporary is named '.pelorin-', then the target's name, '-', the writer's pid, '-', and a
    // suffix.
    EXPECT_TRUE(killed.starts_with(".pelorin-out.csv-" + std::to_string(writer) + "-")) << killed;
    // At 120 seconds old, with its writer dead, it is expected to be removed.
    MakeOlder(folder.File(killed), 120);

    const std::string gone = std::to_string(writer);
    const std::string alive = std::to_string(::getpid());
    struct Planted {
        std::string name;
        std::time_t age;
        bool removed;
    };
    // The cases show the rule. A well-formed name whose writer is gone is removed at 120 seconds
    // but kept at 5. One whose writer still runs is kept at 120 seconds and removed at two days.
    // Any other name is kept at any age, whether it has an extra suffix, a letter before the pid,
    // a '-' in the suffix, another target, or no leading dot.
    const Planted planted[] = {
        // Its writer gone a moment ago: it may be a writer on another machine that shares the folder.
        {".pelorin-out.csv-" + gone + "-Ab3dE9", 5, false},
        // Its writer runs: a second writer of the same file.
        {".pelorin-out.csv-" + alive + "-Ab3dE9", 120, false},
        // No writer takes a day without writing.
        {".pelorin-out.csv-" + alive + "-zz9ZZ9", 2 * 24 * 60 * 60, true},
        // Not ours, or another file's.
        {".pelorin-out.csv-notes", 2 * 24 * 60 * 60, false},
        {".pelorin-out.csv-" + gone + "-Ab3dE9.bak", 2 * 24 * 60 * 60, false},
        {".pelorin-out.csv-x" + gone + "-Ab3dE9", 2 * 24 * 60 * 60, false},
        {".pelorin-other.csv-" + gone + "-Ab3dE9", 2 * 24 * 60 * 60, false},
        {".pelorin-out.csv-" + gone + "-Ab3d-9", 2 * 24 * 60 * 60, false},
        {"out.csv-" + gone + "-Ab3dE9", 2 * 24 * 60 * 60, false},
    };
    // Each file is written, then aged; its bytes do not matter.
    for (const Planted& file : planted) MakeOlder(folder.Write(file.name, "someone's"), file.age);

    // The next replacement of out.csv does the sweeping, and it must still succeed.
    ASSERT_TRUE(WriteTextFile(path, "the new export").Ok());
    EXPECT_EQ(ReadFileBytes(path), "the new export");
    names = FolderNames(folder);
    EXPECT_EQ(std::count(names.begin(), names.end(), killed), 0) << killed;
    for (const Planted& file : planted) {
        EXPECT_EQ(std::count(names.begin(), names.end(), file.name), file.removed ? 0 : 1) << file.name;
    }
}

// A FIFO is refused with EINVAL and the defaults are kept; an oversized file is read only up to
// the limit.
TEST(LoadSettingsTest, ReadsOnlyARegularFileAndOnlyItsFirst64KiB) {
    TempFolder folder;
    const std::string fifo = folder.File("conf.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FileResult problem;
    const Settings fromFifo = LoadSettings(fifo, Settings{"/default/", true}, &problem);
    EXPECT_EQ(fromFifo.imagePath, "/default/");
    EXPECT_EQ(problem.code, EINVAL);
    EXPECT_EQ(problem.Text(), fifo + ": not a regular file but a FIFO");

    const std::string head = "SCREENSHOT=NO\r\n";
    // head plus the '#' fill is exactly kMaxSettingsSize bytes, so IMAGE_PATH starts past the
    // limit: SCREENSHOT=NO is applied, IMAGE_PATH is not, and EFBIG reports the cut at 65536.
    std::string big = head + std::string(kMaxSettingsSize - head.size(), '#') + "\r\nIMAGE_PATH=/late/\r\n";
    const std::string path = folder.Write("big.ini", big);
    const Settings fromBig = LoadSettings(path, Settings{"/default/", true}, &problem);
    EXPECT_FALSE(fromBig.showSnapshotButton);
    EXPECT_EQ(fromBig.imagePath, "/default/");
    EXPECT_EQ(problem.code, EFBIG);
    EXPECT_EQ(problem.Text(), path + ": only the first 65536 bytes read");

    // problem held EFBIG from the previous load; a missing file is not a problem and resets it to
    // Ok.
    LoadSettings(folder.File("missing.ini"), Settings{}, &problem);
    EXPECT_TRUE(problem.Ok());
}

// Whether a recording can start is known without making the file.
TEST(AppendOnlyFileTest, TellsWhetherItCanStartWithoutMakingTheFile) {
    TempFolder folder;
    const std::string fifo = folder.File("pass.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // earlier is an existing, non-empty regular file.
    const std::string earlier = folder.Write("earlier.kss", std::string("\xC0\x01\xC0", 3));
    std::filesystem::create_symlink(earlier, folder.File("link.kss"));
    struct Case {
        std::string path;
        int code;
    };
    // Files that may start are a new one and an existing regular one. The link, the directory, the
    // FIFO, the device and the path in a missing folder each give the code an append-open would
    // give.
    for (const Case& c : {Case{folder.File("new.kss"), 0}, Case{earlier, 0}, Case{folder.File("link.kss"), ELOOP},
                          Case{folder.Path().string(), EISDIR}, Case{fifo, EINVAL}, Case{"/dev/null", EINVAL},
                          Case{folder.File("missing/new.kss"), ENOENT}}) {
        AppendOnlyFile file(c.path);
        EXPECT_EQ(file.CanStart(), c.code == 0) << c.path;
        EXPECT_EQ(file.Failure().code, c.code) << c.path;
    }
    // Asking CanStart created no file.
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.kss")));
    // HoldsEntries is true for the existing non-empty file and false where no file exists.
    EXPECT_TRUE(AppendOnlyFile(earlier).HoldsEntries());
    EXPECT_FALSE(AppendOnlyFile(folder.File("new.kss")).HoldsEntries());
}

}  // namespace
}  // namespace pelorin
