// How the archive is opened: a command that only reads never makes or
// changes a file, another program's database is left byte for byte, a
// damaged archive is refused, a folder that cannot be written is still read,
// and time bounds before 1970 take what the capture takes.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "archive/ArchiveTestSupport.h"
#include "archive/OpenArchive.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "synth/CaptureSynth.h"
#include "telemetry/UtcTime.h"

namespace pelorin::test {
namespace {

const std::string kOnePass = PELORIN_SAMPLES_DIR "/pelorin-pass.kss";
constexpr std::int64_t kStartSeconds = 1776767400;  // 2026-04-21 10:30:00 UTC
// The page offsets computed in the damage test assume the archive uses pages of this size; any
// other size would point the flips at other bytes.
constexpr int kPageSize = 8192;

// Every file in the folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::filesystem::path& folder) {
    // Names map to their bytes, and entries that are not regular files map to an empty string, so
    // comparing two snapshots catches new files beside the archive (a -wal, -shm or -journal) as
    // well as changed bytes; subfolders are not entered.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = entry.is_regular_file() ? ReadFileBytes(entry.path().string()) : "";
    }
    return files;
}

// Runs `body` in a child process that ends without closing anything, as a
// killed program does: its log, shared memory or journal stay behind.
void RunAndDie(const std::function<void()>& body) {
    // The child ends through _exit, which runs no atexit handlers or static destructors, so open
    // SQLite connections are never closed; the parent requires a normal exit rather than a signal.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
}

void Exec(sqlite3* database, const std::string& sql) {
    // Used only inside RunAndDie children: a failed statement ends the child with code 3.
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(3);
}

std::int64_t RecordCount(MissionArchive& archive) {
    std::int64_t count = 0;
    // Empty bounds take every record; the callback receives times in batches, so the count sums
    // the batch sizes.
    const ArchiveResult result = archive.ScanRecordTimes({}, [&](auto times, auto) { count += std::ssize(times); });
    EXPECT_TRUE(result.Ok()) << result.error;
    return count;
}

class ArchiveOpeningTest : public ::testing::Test {
protected:
    // `asUser` goes in front of the tool's path so a wrapper such as setpriv can run it; note that
    // this fixture takes the arguments before the archive.
    ToolRun Decode(const std::string& arguments, const std::string& archive, const std::string& asUser = "") {
        return RunShell("env -u PELORIN_ARCHIVE LC_ALL=C HOME=" + ShellQuoted(folder_.File("home")) + " " + asUser +
                            ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(archive) + " " + arguments,
                        folder_.File("stderr.txt"));
    }
    // Runs the tool on capture files given in `arguments`, with no archive at all.
    ToolRun DecodeWithoutArchive(const std::string& arguments) {
        return RunShell("env -u PELORIN_ARCHIVE LC_ALL=C HOME=" + ShellQuoted(folder_.File("home")) + " " +
                            ShellQuoted(PELORIN_DECODE_BINARY) + " " + arguments,
                        folder_.File("stderr.txt"));
    }
    std::string Sql(const std::string& archive, const std::string& query) {
        return RunShell("sqlite3 " + ShellQuoted(archive) + " " + ShellQuoted(query), folder_.File("sql-stderr.txt")).out;
    }
    // A capture of telemetry frames, one at each time, each its own.
    std::string WriteCapture(const std::string& name, const std::vector<std::int64_t>& seconds) const {
        // Each frame is preceded by a timestamp frame for its second; the serial is written as a
        // 32-bit value at offset 0 and its low byte at 30, so every frame differs, e.g. seconds
        // {-12, -11} give serials 0 and 1.
        synth::Bytes capture;
        std::uint32_t serial = 0;
        for (const std::int64_t second : seconds) {
            synth::AppendKiss(capture, synth::TimestampFrame(StampOfMicroseconds(second * kMicrosecondsPerSecond)));
            synth::TelemetryFrame frame;
            frame.U32(0, serial).Byte(30, static_cast<std::uint8_t>(serial));
            synth::AppendKiss(capture, frame.Build());
            ++serial;
        }
        return folder_.Write(name, capture);
    }
    std::string WriteCapture(const std::string& name, std::uint32_t count) const {
        // Consecutive seconds from kStartSeconds, e.g. 5000 gives 5000 frames one second apart.
        std::vector<std::int64_t> seconds(count);
        for (std::uint32_t i = 0; i < count; ++i) seconds[i] = kStartSeconds + i;
        return WriteCapture(name, seconds);
    }
    // Flips every bit of `count` bytes at `offset` of the file, in place.
    static void FlipBytes(const std::string& path, std::size_t offset, std::size_t count) {
        // The whole file is read, the bytes complemented in the copy and the copy written back
        // over the original; the bounds check stops a flip past the end of the file.
        std::string bytes = ReadFileBytes(path);
        ASSERT_LE(offset + count, bytes.size());
        for (std::size_t i = offset; i < offset + count; ++i) bytes[i] = static_cast<char>(~bytes[i]);
        WriteBytes(path, bytes);
    }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        // "r+b" overwrites an existing file in place without truncating it; the bytes written are
        // as long as the file, so nothing is left over.
        FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }

    TempFolder folder_;
};

TEST_F(ArchiveOpeningTest, CommandsThatOnlyReadNeverMakeOrChangeAFile) {
    const std::filesystem::path work = folder_.Path() / "work";
    std::filesystem::create_directories(work);
    const std::string notes = folder_.Write("work/notes.txt", std::string());
    // The misspelt folder does not exist, and no read may create it.
    const std::string misspelt = (work / "missoin/mission.sqlite").string();
    const std::string limits = "--check-limits --limits " + ShellQuoted(PELORIN_SAMPLES_DIR "/../data/limits.json");
    for (const std::string& command :
         {std::string("--passes"), std::string("--from-archive --csv -"), "--from-archive " + limits}) {
        SCOPED_TRACE(command);
        // Before and after snapshots of the work folder catch any file that a refused read leaves
        // behind.
        const auto before = FolderBytes(work);
        const ToolRun missing = Decode(command, misspelt);
        EXPECT_EQ(missing.status, 1) << missing.out;
        EXPECT_EQ(missing.err, "pelorin-decode: no archive at " + misspelt + "\n");
        // An empty file in place of an archive is refused as not an archive.
        const ToolRun empty = Decode(command, notes);
        EXPECT_EQ(empty.status, 1) << empty.out;
        EXPECT_NE(empty.err.find("not an archive"), std::string::npos) << empty.err;
        EXPECT_EQ(FolderBytes(work), before);
    }
    struct Kind {
        std::string path;
        ArchiveFault fault;
    };
    // At the library level a folder given as the archive path is refused the same way as an empty
    // file.
    for (const Kind& k : {Kind{misspelt, ArchiveFault::Missing}, Kind{notes, ArchiveFault::NotAnArchive},
                          Kind{work.string(), ArchiveFault::NotAnArchive}}) {
        ArchiveResult opened;
        EXPECT_EQ(OpenMissionArchive(k.path, opened, {}, ArchiveUse::Read), nullptr) << k.path;
        EXPECT_EQ(opened.fault, k.fault) << opened.error;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(misspelt).parent_path()));
    // An archive that is there is read without a file made beside it.
    const std::string archive = folder_.File("archive/mission.sqlite");
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass), archive).status, 0);
    const auto before = FolderBytes(folder_.File("archive"));
    // After the add, the archive's folder holds the archive file alone, with no log or
    // shared-memory file left beside it.
    ASSERT_EQ(before.size(), 1u);
    for (const std::string& command : {std::string("--passes"), std::string("--from-archive --csv -")}) {
        const ToolRun read = Decode(command, archive);
        EXPECT_EQ(read.status, 0) << read.err;
    }
    EXPECT_EQ(FolderBytes(folder_.File("archive")), before);
    // Only a command that writes makes one.
    const ToolRun add = Decode("--archive-add " + ShellQuoted(kOnePass), misspelt);
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_TRUE(std::filesystem::exists(misspelt));
}

TEST_F(ArchiveOpeningTest, ARangeThatHoldsNoRecordIsToldAndIsNoAllClear) {
    const std::string archive = folder_.File("mission.sqlite");
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass), archive).status, 0);
    const std::string limits = "--check-limits --limits " + ShellQuoted(PELORIN_SAMPLES_DIR "/../data/limits.json");
    const std::string later = "--from 2030-01-01T00:00:00Z --to 2030-01-02T00:00:00Z";
    const std::string words = "pelorin-decode: the archive holds no records from 2030-01-01T00:00:00Z to 2030-01-02T00:00:00Z\n";
    struct Case {
        std::string command;
        int status;
    };
    // With no record in the range, the limits check fails with 1 rather than passing, while the
    // CSV export and the pass listing end with 0; all three say why on stderr.
    for (const Case& c : {Case{"--from-archive " + limits + " " + later, 1}, Case{"--from-archive --csv - " + later, 0},
                          Case{"--passes " + later, 0}}) {
        SCOPED_TRACE(c.command);
        const ToolRun run = Decode(c.command, archive);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_EQ(run.err, words);
    }
    // With records in the range, the check is what the records give.
    const ToolRun checked = Decode("--from-archive " + limits, archive);
    // Only excludes the no-records exit of 1; the status otherwise follows what the limits give
    // for the pass.
    EXPECT_NE(checked.status, 1) << checked.err;
    EXPECT_EQ(checked.err.find("no records"), std::string::npos) << checked.err;
}

TEST_F(ArchiveOpeningTest, AnotherProgramsDatabaseWithALeftoverLogOrHotJournalStaysByteForByte) {
    // A database in write-ahead mode whose program died before its log was
    // checkpointed, and one in rollback mode that died in a transaction
    // larger than its cache, which left a hot journal.
    const std::string walFolder = folder_.File("wal");
    const std::string journalFolder = folder_.File("journal");
    std::filesystem::create_directories(walFolder);
    std::filesystem::create_directories(journalFolder);
    const std::string withLog = walFolder + "/notes.sqlite";
    const std::string withJournal = journalFolder + "/notes.sqlite";
    // The child commits in WAL mode and dies, so the committed row exists only in the -wal file.
    RunAndDie([&] {
        sqlite3* database = nullptr;
        sqlite3_open(withLog.c_str(), &database);
        Exec(database, "PRAGMA journal_mode = WAL; CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')");
    });
    RunAndDie([&] {
        sqlite3* database = nullptr;
        sqlite3_open(withJournal.c_str(), &database);
        // 2000 rows of 200 hex characters each fill many pages for the update below to change.
        Exec(database, "CREATE TABLE notes (text TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 2000) INSERT INTO notes SELECT hex(randomblob(100)) FROM n");
        // With a cache of two pages SQLite must write changed pages to the database file during
        // the update, journalling them first; dying inside the open transaction leaves a hot
        // journal, which any SQLite connection that reads the file rolls back, changing its bytes.
        Exec(database, "PRAGMA cache_size = 2; BEGIN; UPDATE notes SET text = hex(randomblob(120))");
    });
    // The preconditions: the log and the journal really are there and not empty.
    ASSERT_GT(std::filesystem::file_size(withLog + "-wal"), 0u);
    ASSERT_GT(std::filesystem::file_size(withJournal + "-journal"), 0u);
    for (const std::string& path : {withLog, withJournal}) {
        SCOPED_TRACE(path);
        const auto folder = std::filesystem::path(path).parent_path();
        const auto before = FolderBytes(folder);
        for (const std::string& command : {"--archive-add " + ShellQuoted(kOnePass), std::string("--passes"),
                                           std::string("--from-archive --csv -")}) {
            const ToolRun run = Decode(command, path);
            EXPECT_EQ(run.status, 1) << run.out;
            EXPECT_NE(run.err.find("not a Pelorin archive; it is left as it is"), std::string::npos) << run.err;
        }
        // Neither the database nor its log or journal changed, and no file was added beside them.
        EXPECT_EQ(FolderBytes(folder), before);
        ArchiveResult opened;
        // Opening for writing through the library is refused as well, again without changing a
        // byte.
        EXPECT_EQ(OpenMissionArchive(path, opened), nullptr);
        EXPECT_EQ(opened.fault, ArchiveFault::NotAnArchive);
        EXPECT_EQ(FolderBytes(folder), before);
    }
}

TEST_F(ArchiveOpeningTest, OurArchiveKilledBeforeItsFirstCheckpointOpensWithEveryCommit) {
    const std::string made = folder_.File("made/archive.sqlite");
    constexpr std::uint32_t kAdds = 5;
    // Five adds of 40 frames, serials 0 to 199, one second apart.
    constexpr std::uint32_t kFramesPerAdd = 40;
    RunAndDie([&] {
        ArchiveResult opened;
        auto archive = OpenMissionArchive(made, opened);
        if (archive == nullptr) ::_exit(2);
        for (std::uint32_t add = 0; add < kAdds; ++add) {
            std::vector<ArchiveFrame> frames;
            for (std::uint32_t i = 0; i < kFramesPerAdd; ++i) {
                const std::uint32_t serial = add * kFramesPerAdd + i;
                frames.push_back(TelemetryArchiveFrame(serial, (kStartSeconds + serial) * 1000, "QA1XYZ"));
            }
            AddCounts counts;
            if (!archive->Add(frames, counts).Ok()) ::_exit(2);
        }
        // release() hands the pointer away without destroying it, so the archive is never closed
        // and, with _exit, every commit stays in the log.
        archive.release();  // never closed: the log keeps every commit
    });
    // The log is not empty, so the commits have not reached the main file.
    ASSERT_GT(std::filesystem::file_size(made + "-wal"), 0u);
    // The archive as this release leaves it (marked in its header from the
    // start), and as an earlier release did (no mark: told by its tables).
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "without the mark");
        const std::string path = folder_.File(marked ? "marked/archive.sqlite" : "unmarked/archive.sqlite");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The main file and its log are copied together so the copy holds every commit; no
        // shared-memory file is copied.
        std::filesystem::copy_file(made, path);
        std::filesystem::copy_file(made + "-wal", path + "-wal");
        if (!marked) {
            std::string bytes = ReadFileBytes(path);
            std::fill(bytes.begin() + 68, bytes.begin() + 72, '\0');  // the header's application id
            WriteBytes(path, bytes);
        }
        ArchiveResult opened;
        auto reader = OpenMissionArchive(path, opened, {}, ArchiveUse::Read);
        ASSERT_NE(reader, nullptr) << opened.error;
        // The reader sees all 200 records, which come from the log alone.
        EXPECT_EQ(RecordCount(*reader), kAdds * kFramesPerAdd);
        reader.reset();
        auto writer = OpenMissionArchive(path, opened);
        ASSERT_NE(writer, nullptr) << opened.error;
        AddCounts counts;
        // Serial 9999 is new, at one millisecond before the first frame's time, so exactly one new
        // frame is added and the count becomes 201.
        const std::vector<ArchiveFrame> more{TelemetryArchiveFrame(9999, kStartSeconds * 1000 - 1, "QA1XYZ")};
        ASSERT_TRUE(writer->Add(more, counts).Ok());
        EXPECT_EQ(counts.newFrames, 1);
        EXPECT_EQ(RecordCount(*writer), kAdds * kFramesPerAdd + 1);
    }
}

// Every byte of the 8-byte big-endian number in the page.
std::size_t FindInteger(const std::string& page, std::int64_t value) {
    // Writes `value` most significant byte first; shifting the unsigned cast gives the same bytes
    // for negative keys, e.g. 0x0102030405060708 becomes bytes 01 to 08; the result is the offset
    // of the first match in the page, or npos.
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint64_t>(value) >> (56 - 8 * i));
    return page.find(bytes);
}

TEST_F(ArchiveOpeningTest, ADamagedArchiveIsRefusedBeforeItIsReadOrAddedTo) {
    // 5000 frames make the frames table span more than six leaf pages.
    const std::string capture = WriteCapture("pass.kss", 5000);
    const std::string good = folder_.File("good.sqlite");
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(capture), good).status, 0);
    // The dbstat table lists each page of each table; OFFSET 5 takes the sixth leaf of frames.
    const std::string frameLeaf = Sql(good, "SELECT pageno FROM dbstat WHERE name = 'frames' AND pagetype = 'leaf' "
                                            "ORDER BY pageno LIMIT 1 OFFSET 5");
    // An empty answer means the sqlite3 shell was built without dbstat, and the test stops.
    ASSERT_FALSE(frameLeaf.empty()) << "the sqlite3 shell has no dbstat table";
    const std::string statePage = Sql(good, "SELECT rootpage FROM sqlite_schema WHERE name = 'archive_state'");
    const std::string key0 = Sql(good, "SELECT hash_key0 FROM archive_state");
    ASSERT_FALSE(statePage.empty());
    ASSERT_FALSE(key0.empty());

    // A leaf page of the frames table with its cell pointers garbled.
    const std::string leafFlipped = folder_.File("leaf.sqlite");
    std::filesystem::copy_file(good, leafFlipped);
    // Page numbers start at 1, hence the minus one; the 8-byte header of a leaf b-tree page is
    // skipped, so the 8 bytes flipped are the first four two-byte cell pointers.
    FlipBytes(leafFlipped, static_cast<std::size_t>(std::stoll(frameLeaf) - 1) * kPageSize + 8, 8);
    // One byte of the frame hash's first key.
    const std::string keyFlipped = folder_.File("key.sqlite");
    std::filesystem::copy_file(good, keyFlipped);
    const std::size_t pageStart = static_cast<std::size_t>(std::stoll(statePage) - 1) * kPageSize;
    // The key's 8-byte big-endian form is found within the archive_state root page; the assert
    // below stops the test when it is not stored in that form there.
    const std::size_t keyAt = FindInteger(ReadFileBytes(good).substr(pageStart, kPageSize), std::stoll(key0));
    ASSERT_NE(keyAt, std::string::npos);
    // Offset 7 is the key's last, least significant byte.
    FlipBytes(keyFlipped, pageStart + keyAt + 7, 1);

    // The frame count of the undamaged archive, compared with the damaged key's copy at the end.
    const std::string frames = Sql(good, "SELECT count(*) FROM frames");
    struct Case {
        std::string path;
        std::vector<std::string> commands;
    };
    const std::string add = "--archive-add " + ShellQuoted(capture);
    // The garbled leaf must stop reads and adds alike; the changed key is tried with an add only.
    for (const Case& c : {Case{leafFlipped, {"--passes", "--from-archive --csv -", add}}, Case{keyFlipped, {add}}}) {
        SCOPED_TRACE(c.path);
        const std::string before = ReadFileBytes(c.path);
        for (const std::string& command : c.commands) {
            SCOPED_TRACE(command);
            const ToolRun run = Decode(command, c.path);
            EXPECT_EQ(run.status, 1) << run.out;
            // Nothing is added: no report of 5000 new frames.
            EXPECT_EQ(run.out.find("5000 frames new"), std::string::npos) << run.out;
            EXPECT_NE(run.err.find(": the archive is damaged ("), std::string::npos) << run.err;
            // The message names the damage and gives a sqlite3 .recover command with the path
            // quoted.
            EXPECT_NE(run.err.find("sqlite3 " + ShellQuoted(c.path) + " .recover"), std::string::npos) << run.err;
        }
        // A refused command leaves the damaged file byte for byte.
        EXPECT_EQ(ReadFileBytes(c.path), before);
        ArchiveResult opened;
        // Whether the open itself refuses or succeeds and the add then fails, `opened` ends up
        // holding the Damaged fault.
        auto archive = OpenMissionArchive(c.path, opened);
        if (archive != nullptr) {
            AddCounts counts;
            opened = archive->Add(std::vector<ArchiveFrame>{TelemetryArchiveFrame(1, 0, "QA1XYZ")}, counts);
        }
        EXPECT_EQ(opened.fault, ArchiveFault::Damaged) << opened.error;
    }
    // The key's own reads still work: the frames are all there, once.
    EXPECT_EQ(Sql(keyFlipped, "SELECT count(*) FROM frames"), frames);
}

TEST_F(ArchiveOpeningTest, AnArchiveOfAnEarlierReleaseOpensAndGainsItsMarkAndChecksumAtItsFirstAdd) {
    const std::string archive = folder_.File("earlier.sqlite");
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass), archive).status, 0);
    // As an earlier release made it: no checksum column, no mark.
    Sql(archive, "ALTER TABLE archive_state DROP COLUMN hash_check; PRAGMA application_id = 0");
    ASSERT_EQ(Sql(archive, "PRAGMA application_id"), "0\n");
    const ToolRun passes = Decode("--passes", archive);
    EXPECT_EQ(passes.status, 0) << passes.err;
    // The pass's 40 records are listed.
    EXPECT_NE(passes.out.find("  40  "), std::string::npos) << passes.out;
    const ToolRun again = Decode("--archive-add " + ShellQuoted(kOnePass), archive);
    EXPECT_EQ(again.status, 0) << again.err;
    // Adding the same pass again adds nothing, and this first add writes the mark and the
    // checksum.
    EXPECT_NE(again.out.find("0 frames new (0 records), 40 already there"), std::string::npos) << again.out;
    EXPECT_EQ(Sql(archive, "PRAGMA application_id"), "1346718799\n");
    EXPECT_EQ(Sql(archive, "SELECT hash_check IS NOT NULL FROM archive_state"), "1\n");
    // Later adds also succeed now that the checksum is in place.
    EXPECT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass), archive).status, 0);
}

TEST_F(ArchiveOpeningTest, AnArchiveInAFolderThatCannotBeWrittenIsRead) {
    // Root writes any folder: the tool then runs as nobody, where it may.
    std::string asUser;
    // Root passes permission checks, so under root the tool runs through setpriv as uid and gid
    // 65534 with no groups, and the test is skipped when that cannot run the tool.
    if (::geteuid() == 0) {
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        const ToolRun probe = RunShell(asUser + ShellQuoted(PELORIN_DECODE_BINARY) + " --version", folder_.File("probe.txt"));
        if (probe.status != 0) {
            GTEST_SKIP() << "running as root, and cannot run the tool as user nobody (" << probe.err
                         << "): a folder that cannot be written cannot be made here";
        }
    }
    const std::string folder = folder_.File("shared");
    const std::string archive = folder + "/mission.sqlite";
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass), archive).status, 0);
    // The temp root is opened to others so the other user can reach the folder through it.
    std::filesystem::permissions(folder_.Path(), std::filesystem::perms(0755));
    // Read and enter only: no log, shared-memory or journal file can be created beside the
    // archive.
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    const auto before = FolderBytes(folder);
    const ToolRun passes = Decode("--passes", archive, asUser);
    EXPECT_EQ(passes.status, 0) << passes.err;
    EXPECT_NE(passes.out.find("  40  "), std::string::npos) << passes.out;
    const ToolRun records = Decode("--from-archive --csv -", archive, asUser);
    EXPECT_EQ(records.status, 0) << records.err;
    // A header line plus one line for each of the 40 records.
    EXPECT_EQ(std::count(records.out.begin(), records.out.end(), '\n'), 41) << records.err;
    const ToolRun add = Decode("--archive-add " + ShellQuoted(kOnePass), archive, asUser);
    // The add fails and says the archive is read-only, and the folder stays unchanged.
    EXPECT_EQ(add.status, 1) << add.out;
    EXPECT_NE(add.err.find("read-only"), std::string::npos) << add.err;
    EXPECT_EQ(FolderBytes(folder), before);
    // Write access is given back so the temp folder can delete the files in it.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
}

TEST_F(ArchiveOpeningTest, BoundsBefore1970TakeWhatTheCaptureTakesAlsoARecordAtTheBound) {
    // Five records a second apart, from 23:59:48 to 23:59:52 on 1969-12-31.
    const std::string capture = WriteCapture("old.kss", {-12, -11, -10, -9, -8});
    const std::string archive = folder_.File("old.sqlite");
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(capture), archive).status, 0);
    struct Case {
        std::string bounds;
        int records;
    };
    // Both bounds take a record exactly on them, and a bound half a millisecond off a record's
    // time must not be moved onto it: records at 48 to 52 seconds give 3 from 50, 2 from 50.0005,
    // 2 up to 49.9995, and only the record at 50 between 49.0005 and 50.9995.
    const std::vector<Case> cases{
        {"--from 1969-12-31T23:59:50Z", 3},
        {"--to 1969-12-31T23:59:50Z", 3},
        {"--from 1969-12-31T23:59:50Z --to 1969-12-31T23:59:50Z", 1},
        {"--from 1969-12-31T23:59:49.9995Z", 3},
        {"--from 1969-12-31T23:59:50.0005Z", 2},
        {"--to 1969-12-31T23:59:49.9995Z", 2},
        {"--to 1969-12-31T23:59:50.0005Z", 3},
        {"--from 1969-12-31T23:59:49.0005Z --to 1969-12-31T23:59:50.9995Z", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounds);
        const ToolRun fromCapture = DecodeWithoutArchive("--csv - " + c.bounds + " " + ShellQuoted(capture));
        const ToolRun fromArchive = Decode("--from-archive --csv - " + c.bounds, archive);
        ASSERT_EQ(fromCapture.status, 0) << fromCapture.err;
        EXPECT_EQ(std::count(fromCapture.out.begin(), fromCapture.out.end(), '\n'), c.records + 1);
        EXPECT_EQ(fromArchive.status, 0) << fromArchive.err;
        EXPECT_EQ(fromArchive.out, fromCapture.out);
        // The JSON pass listing reports the same number of records within the bounds.
        const ToolRun passes = Decode("--passes --json " + c.bounds, archive);
        EXPECT_NE(passes.out.find("\"records\":" + std::to_string(c.records) + ","), std::string::npos) << passes.out;
    }
}

}  // namespace
}  // namespace pelorin::test
