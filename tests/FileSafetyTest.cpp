#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "output/CaptureRecorder.h"
#include "output/JsonlWriter.h"
#include "output/ReplacementFile.h"
#include "output/TextFile.h"
#include "support/LoadFixture.h"
#include "telemetry/AppendOnlyFile.h"
#include "telemetry/PacketLog.h"
#include "telemetry/Settings.h"

namespace pelorin {
namespace {

using test::Bytes;
using test::ReadFileBytes;
using test::TempFolder;

// Files of the process may grow to `bytes` only while this lives; a write
// beyond fails with EFBIG as one on a full disk does with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

std::vector<std::string> FolderNames(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
    FileResult result;
    {
        const FileSizeLimit limit(4096);
        result = WriteTextFile(path, std::string(100000, 'y'));
    }
    EXPECT_EQ(result.code, EFBIG);
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"out.csv"});
}

TEST(WriteTextFileTest, TellsWhyAndFollowsLinks) {
    TempFolder folder;
    const FileResult full = WriteTextFile("/dev/full", "bytes");
    EXPECT_EQ(full.code, ENOSPC);
    EXPECT_EQ(full.Text(), "/dev/full: disk full");

    const FileResult noFolder = WriteTextFile(folder.File("no/such/out.csv"), "bytes");
    EXPECT_EQ(noFolder.code, ENOENT);

    const FileResult intoFolder = WriteTextFile(folder.Path().string(), "bytes");
    EXPECT_EQ(intoFolder.code, EISDIR);

    const std::string target = folder.Write("real.csv", std::string("old"));
    std::filesystem::create_symlink(target, folder.File("link.csv"));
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
        EXPECT_EQ(result.code, EACCES) << std::oct << mode;
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(ReadFileBytes(path), "not to be replaced") << std::oct << mode;
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"locked.csv"}) << std::oct << mode;
        ::chmod(path.c_str(), 0644);
    }
    // A link to a locked file is refused as the file is.
    const std::string path = folder.Write("locked.csv", "not to be replaced");
    ::chmod(path.c_str(), 0444);
    std::filesystem::create_symlink(path, folder.File("link.csv"));
    EXPECT_EQ(WriteTextFile(folder.File("link.csv"), "new bytes").code, EACCES);
    EXPECT_EQ(ReadFileBytes(path), "not to be replaced");
}

TEST(ReplacementFileTest, NothingReplacesTheTargetUntilItIsCommitted) {
    TempFolder folder;
    const std::string path = folder.Write("year.table", "last year");
    {
        ReplacementFile file(path);
        file.Write("this year, first half");
        EXPECT_EQ(ReadFileBytes(path), "last year");
        ASSERT_FALSE(file.TemporaryPath().empty());
        EXPECT_EQ(ReadFileBytes(file.TemporaryPath()), "this year, first half");
    }
    EXPECT_EQ(ReadFileBytes(path), "last year");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"year.table"});
    ReplacementFile file(path);
    file.Write("this year, ");
    file.Write("whole");
    ASSERT_TRUE(file.Commit().Ok());
    EXPECT_EQ(ReadFileBytes(path), "this year, whole");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"year.table"});
}

// Sets a file's time of last change `seconds` back.
void MakeOlder(const std::string& path, std::time_t seconds) {
    const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(ReplacementFileTest, TheTemporaryOfAKilledWriterIsRemovedByTheNextAndNothingElse) {
    TempFolder folder;
    const std::string path = folder.Write("out.csv", "the old export");
    // A writer killed in the middle of its export.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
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
    const std::string killed = names[0];
    EXPECT_TRUE(killed.starts_with(".pelorin-out.csv-" + std::to_string(writer) + "-")) << killed;
    MakeOlder(folder.File(killed), 120);

    const std::string gone = std::to_string(writer);
    const std::string alive = std::to_string(::getpid());
    struct Planted {
        std::string name;
        std::time_t age;
        bool removed;
    };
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
    for (const Planted& file : planted) MakeOlder(folder.Write(file.name, "someone's"), file.age);

    ASSERT_TRUE(WriteTextFile(path, "the new export").Ok());
    EXPECT_EQ(ReadFileBytes(path), "the new export");
    names = FolderNames(folder);
    EXPECT_EQ(std::count(names.begin(), names.end(), killed), 0) << killed;
    for (const Planted& file : planted) {
        EXPECT_EQ(std::count(names.begin(), names.end(), file.name), file.removed ? 0 : 1) << file.name;
    }
}

Bytes Frame(std::size_t length, std::uint8_t fill) { return Bytes(length, fill); }

std::string Entry(const Bytes& frame) {
    return "\xC0" + std::string(frame.begin(), frame.end()) + "\xC0\r\n";
}

TEST(PacketLogTest, AnEntryIsWrittenWholeOrNotAtAllAndNothingFollowsAFailure) {
    TempFolder folder;
    const std::string path = folder.File("packet.txt");
    const Bytes first = Frame(111, 1);
    const Bytes second = Frame(111, 2);
    const Bytes third = Frame(5, 3);
    PacketLog log(path);
    ASSERT_TRUE(log.Append(first));
    {
        // Room for the first entry and half of the second.
        const FileSizeLimit limit(Entry(first).size() + 60);
        EXPECT_FALSE(log.Append(second));
    }
    EXPECT_EQ(log.Failure().code, EFBIG);
    // The third entry would fit, but a log that failed is not written again.
    EXPECT_FALSE(log.Append(third));
    EXPECT_EQ(ReadFileBytes(path), Entry(first));
}

TEST(PacketLogTest, RefusesLinksAndFilesThatAreNotRegular) {
    TempFolder folder;
    const std::string precious = folder.Write("precious.kss", std::string("capture"));
    const std::string link = folder.File("packet.txt");
    std::filesystem::create_symlink(precious, link);
    const std::string fifo = folder.File("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int code;
        std::string text;
    };
    for (const Case& c : {Case{link, ELOOP, "a symbolic link, not a regular file"},
                          Case{fifo, ENXIO, "not a regular file"}, Case{folder.Path().string(), EISDIR, ""}}) {
        PacketLog log(c.path);
        EXPECT_FALSE(log.Append(Frame(111, 1))) << c.path;
        EXPECT_EQ(log.Failure().code, c.code) << c.path;
        if (!c.text.empty()) {
            EXPECT_EQ(log.Failure().Reason(), c.text);
        }
    }
    EXPECT_EQ(ReadFileBytes(precious), "capture");
}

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
    std::string big = head + std::string(kMaxSettingsSize - head.size(), '#') + "\r\nIMAGE_PATH=/late/\r\n";
    const std::string path = folder.Write("big.ini", big);
    const Settings fromBig = LoadSettings(path, Settings{"/default/", true}, &problem);
    EXPECT_FALSE(fromBig.showSnapshotButton);
    EXPECT_EQ(fromBig.imagePath, "/default/");
    EXPECT_EQ(problem.code, EFBIG);
    EXPECT_EQ(problem.Text(), path + ": only the first 65536 bytes read");

    LoadSettings(folder.File("missing.ini"), Settings{}, &problem);
    EXPECT_TRUE(problem.Ok());
}

TEST(JsonLinesTest, NumbersWithoutJsonFormAreNullAndStampBytesAreEscaped) {
    auto store = std::make_unique<RecordStore>();
    TelemetryRecord& record = *store->Append();
    record.Timestamp = std::string("10:20\x7F\xE9\"\\\x01", 10);
    record.Values.fill(0.5);
    record.Values[0] = std::numeric_limits<double>::infinity();
    record.Values[1] = -std::numeric_limits<double>::infinity();
    record.Values[2] = std::numeric_limits<double>::quiet_NaN();
    record.Values[3] = 9.773327188;
    record.Values[4] = -0.03804;
    const std::string line = JsonLines(*store);
    const std::string start =
        R"({"record": 1, "timestamp": "10:20\u007f\u00e9\"\\\u0001", "values": [null, null, null, 9.773327188, -0.03804, )";
    EXPECT_EQ(line.substr(0, start.size()), start);
    const std::string end = R"(0.5, 0.5], "time_utc": null, "source": ""})" "\n";
    EXPECT_EQ(line.substr(line.size() - end.size()), end);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// Given only the start of a frame, the log holds that start and the marker:
// never bytes from beyond it.
TEST(PacketLogTest, TheStartOfALongerFrameIsLoggedAsItStands) {
    TempFolder folder;
    const std::string path = folder.File("packet.txt");
    const Bytes start = Frame(100, 7);
    PacketLog log(path);
    ASSERT_TRUE(log.Append(start, 300));
    log.Close();
    EXPECT_EQ(ReadFileBytes(path), "\xC0" + std::string(100, '\x07') + "\xC0 [frame of 300 bytes cut]\r\n");
    EXPECT_EQ(log.CutEntries(), 1);
}

// A device or a FIFO that has a reader opens, but is not a regular file.
TEST(PacketLogTest, RefusesDevicesAndFifosThatHaveAReader) {
    TempFolder folder;
    const std::string fifo = folder.File("read.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (const std::string& path : {std::string("/dev/null"), fifo}) {
        PacketLog log(path);
        EXPECT_FALSE(log.Append(Frame(111, 1))) << path;
        EXPECT_EQ(log.Failure().code, EINVAL) << path;
        EXPECT_EQ(log.Failure().Reason(), "not a regular file") << path;
    }
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing went into the FIFO
    ::close(reader);
}

std::string RecordedEntry(std::string_view stamp, const Bytes& frame) {
    return "\xC0\x09" + std::string(stamp) + "\xC0\xC0" + std::string(frame.begin(), frame.end()) + "\xC0";
}

// A full disk cuts the second frame: it is taken back, nothing is written
// after it, and the recording reads back to the first frame alone.
TEST(CaptureRecorderTest, AFrameCutByAFullDiskIsTakenBackAndEndsTheRecording) {
    TempFolder folder;
    const std::string path = folder.File("pass.kss");
    const Bytes frame = synth::TelemetryFrame().Byte(11, 1).Build();
    ASSERT_EQ(std::count(frame.begin(), frame.end(), 0xC0) + std::count(frame.begin(), frame.end(), 0xDB), 0);
    CaptureRecorder recorder(path);
    ASSERT_TRUE(recorder.Append("2026-12-13 02:15:00", frame));
    const std::string first = RecordedEntry("2026-12-13 02:15:00", frame);
    ASSERT_EQ(ReadFileBytes(path), first);
    {
        const FileSizeLimit limit(first.size() + 40);
        EXPECT_FALSE(recorder.Append("2026-12-13 02:15:01", frame));
    }
    EXPECT_EQ(recorder.Failure().code, EFBIG);
    EXPECT_FALSE(recorder.Append("2026-12-13 02:15:02", frame));
    recorder.Close();
    EXPECT_EQ(recorder.FramesRecorded(), 1);
    EXPECT_EQ(ReadFileBytes(path), first);
    const auto readBack = test::LoadFiles({path}, "kiss");
    EXPECT_EQ(readBack.Store().RecordCount(), 1);
    EXPECT_EQ(readBack.File().PassedOverFrames(), 0);
}

// Whether a recording can start is known without making the file.
TEST(AppendOnlyFileTest, TellsWhetherItCanStartWithoutMakingTheFile) {
    TempFolder folder;
    const std::string fifo = folder.File("pass.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string earlier = folder.Write("earlier.kss", std::string("\xC0\x01\xC0", 3));
    std::filesystem::create_symlink(earlier, folder.File("link.kss"));
    struct Case {
        std::string path;
        int code;
    };
    for (const Case& c : {Case{folder.File("new.kss"), 0}, Case{earlier, 0}, Case{folder.File("link.kss"), ELOOP},
                          Case{folder.Path().string(), EISDIR}, Case{fifo, EINVAL}, Case{"/dev/null", EINVAL},
                          Case{folder.File("missing/new.kss"), ENOENT}}) {
        AppendOnlyFile file(c.path);
        EXPECT_EQ(file.CanStart(), c.code == 0) << c.path;
        EXPECT_EQ(file.Failure().code, c.code) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.kss")));
    EXPECT_TRUE(AppendOnlyFile(earlier).HoldsEntries());
    EXPECT_FALSE(AppendOnlyFile(folder.File("new.kss")).HoldsEntries());
}

TEST(FileDescriptorTest, MoveAssignmentClosesTheDescriptorItHeld) {
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    FileDescriptor held(first);
    held = FileDescriptor(second);
    EXPECT_EQ(held.Get(), second);
    EXPECT_EQ(::fcntl(first, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_GE(::fcntl(second, F_GETFD), 0);
}

}  // namespace
}  // namespace pelorin
