// The archive through pelorin-decode, as a station keeper uses it: real
// files, real processes, kills and a full disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "synth/CaptureSynth.h"
#include "telemetry/UtcTime.h"

namespace pelorin::test {
namespace {

const std::string kThreePasses = PELORIN_SAMPLES_DIR "/pelorin-three-passes.kss";
const std::string kOnePass = PELORIN_SAMPLES_DIR "/pelorin-pass.kss";
// WriteCapture stamps serial n at kStartSeconds + n seconds. Serial 0 lands on this instant and
// serial 30 lands thirty seconds later.
constexpr std::int64_t kStartSeconds = 1776767400;  // 2026-04-21 10:30:00 UTC

// Each test gets its own TempFolder, so archives, captures, the home and data folders and stderr
// files never outlive it. The fixture's archive is archive.sqlite inside that folder.
class ArchiveToolTest : public ::testing::Test {
protected:
    // The tool with the arguments (quoted already), its archive the test's.
    ToolRun Decode(const std::string& arguments, const std::string& archive = "") {
        // The callers must already have quoted the arguments, because they are spliced in as shell
        // text. An empty `archive` selects the fixture's archive. Every run overwrites the same
        // stderr.txt, so a ToolRun's err belongs only to its own run.
        return RunShell(Environment() + " " + ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " +
                            ShellQuoted(archive.empty() ? Archive() : archive) + " " + arguments,
                        folder_.File("stderr.txt"));
    }
    // This runs with no --archive option. Environment unsets PELORIN_ARCHIVE, so the tool either
    // reads captures directly or falls back to its default archive location.
    ToolRun DecodeWithoutArchive(const std::string& arguments) {
        return RunShell(Environment() + " " + ShellQuoted(PELORIN_DECODE_BINARY) + " " + arguments,
                        folder_.File("stderr.txt"));
    }
    std::string Environment() const {
        return "env -u PELORIN_ARCHIVE LC_ALL=C HOME=" + ShellQuoted(folder_.File("home")) +
               " XDG_DATA_HOME=" + ShellQuoted(folder_.File("data"));
    }
    // This runs the sqlite3 shell and returns only its standard output. The exit status is
    // dropped, so a failed query yields empty text. Callers prepend "0" before stoll so that empty
    // output reads as zero.
    std::string Sql(const std::string& query, const std::string& archive = "") {
        return RunShell("sqlite3 " + ShellQuoted(archive.empty() ? Archive() : archive) + " " + ShellQuoted(query),
                        folder_.File("sql-stderr.txt"))
            .out;
    }
    std::string Archive() const { return folder_.File("archive.sqlite"); }

    // A capture of `count` telemetry frames, one a second, each its own.
    std::string WriteCapture(const std::string& name, std::uint32_t count, std::uint32_t firstSerial = 0) const {
        synth::Bytes capture;
        capture.reserve(count * 140);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t serial = firstSerial + i;
            // Each telemetry frame is preceded by a timestamp frame in microseconds. That
            // timestamp gives the frame's record its time, one second per serial.
            synth::AppendKiss(capture, synth::TimestampFrame(StampOfMicroseconds((kStartSeconds + serial) * kMicrosecondsPerSecond)));
            synth::TelemetryFrame frame;
            frame.U32(0, serial).Byte(30, static_cast<std::uint8_t>(serial));
            synth::AppendKiss(capture, frame.Build());
        }
        // Write stores the bytes under `name` in the temp folder and returns the file's path,
        // which the tests pass to the tool.
        return folder_.Write(name, capture);
    }

    TempFolder folder_;
};

// The archive is checked against direct decoding. The same capture must give the same CSV cells
// either way, for the whole archive and for a time range.
TEST_F(ArchiveToolTest, AddsACaptureOnceAndGivesItsRecordsBackAsTheCaptureDoes) {
    ToolRun first = Decode("--archive-add " + ShellQuoted(kThreePasses));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "SQLite archive " + Archive() + ": 120 frames new (120 records), 0 already there; 120 receptions new\n");
    // A second add of the same capture under another station stores no frames. Its 120 receptions
    // are still new because the station differs.
    ToolRun again = Decode("--archive-add --station N0CALL " + ShellQuoted(kThreePasses));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "SQLite archive " + Archive() + ": 0 frames new (0 records), 120 already there; 120 receptions new\n");

    // The same cells as the capture gives, in the same order.
    const ToolRun fromArchive = Decode("--from-archive --csv -");
    const ToolRun fromCapture = DecodeWithoutArchive("--csv - " + ShellQuoted(kThreePasses));
    ASSERT_EQ(fromArchive.status, 0) << fromArchive.err;
    EXPECT_EQ(fromArchive.out, fromCapture.out);
    const std::string range = "--from 2026-04-21T12:00:00Z --to 2026-04-21T12:10:00Z";
    const ToolRun ranged = Decode("--from-archive --csv - " + range);
    EXPECT_EQ(ranged.out, DecodeWithoutArchive("--csv - " + range + " " + ShellQuoted(kThreePasses)).out);
    EXPECT_LT(ranged.out.size(), fromArchive.out.size());
    // The table output must show the station of the second add. This proves the archive keeps a
    // reception's station alongside its record.
    const ToolRun table = Decode("--from-archive --table - --channels 2 " + range);
    EXPECT_NE(table.out.find("N0CALL"), std::string::npos) << table.out;

    const ToolRun passes = Decode("--passes");
    ASSERT_EQ(passes.status, 0) << passes.err;
    // The plain --passes output has exactly four newline-terminated lines. One of them is the
    // 12:06:00 to 12:12:30 pass with 40 records.
    EXPECT_EQ(std::count(passes.out.begin(), passes.out.end(), '\n'), 4) << passes.out;
    EXPECT_NE(passes.out.find("2026-04-21T12:06:00Z  2026-04-21T12:12:30Z  40"), std::string::npos) << passes.out;
    const ToolRun json = Decode("--passes --json --from 2026-04-21T12:00:00Z");
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 2) << json.out;
    // The expected text is exactly 74 characters long, so this is a prefix check of the first JSON
    // object. Later fields are not compared.
    EXPECT_EQ(json.out.substr(0, 74),
              "{\"start\":\"2026-04-21T12:06:00Z\",\"end\":\"2026-04-21T12:12:30Z\",\"records\":40,");
}

TEST_F(ArchiveToolTest, ChecksTheLimitsOverTheArchiveOrATimeRangeOfIt) {
    // The red threshold is below 6.0 V and the yellow threshold is below 6.6 V. A value under 6.0
    // V is therefore red, not yellow.
    const std::string limits = folder_.Write("limits.json", R"({"format": "pelorin-limits", "version": 1, "channels": {
        "Battery 1 Volt": {"red": {"below": 6.0}, "yellow": {"below": 6.6}}}})");
    // Battery 1 Volt of a raw byte 62, 91, 112: 7.41 V green, 6.31 V yellow, 5.51 V red; one record a second.
    synth::Bytes capture;
    for (std::uint32_t i = 0; i < 20; ++i) {
        // Records i 5 to 7 carry raw 112 (red), i 10 to 12 carry raw 91 (yellow), and every other
        // record carries 62 (green). The battery byte sits at offset 12.
        const std::uint8_t battery = i >= 5 && i <= 7 ? 112 : i >= 10 && i <= 12 ? 91 : 62;
        synth::AppendKiss(capture, synth::TimestampFrame(StampOfMicroseconds((kStartSeconds + i) * kMicrosecondsPerSecond)));
        synth::AppendKiss(capture, synth::TelemetryFrame().U32(0, i).Byte(12, battery).Build());
    }
    const std::string pass = folder_.Write("crossing.kss", capture);
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(pass)).status, 0);
    const std::string check = "--check-limits --limits " + ShellQuoted(limits);
    const ToolRun whole = Decode("--from-archive " + check);
    // Status 4 goes with a red finding. Records are counted from 1, so i 5 to 7 appear as "records
    // 6 to 8".
    EXPECT_EQ(whole.status, 4) << whole.err;
    EXPECT_EQ(whole.out,
              "red Battery 1 Volt: records 6 to 8, 2026-04-21 10:30:05 to 2026-04-21 10:30:07, worst 5.51 V at record 6 "
              "(red: below 6 V)\n"
              "yellow Battery 1 Volt: records 11 to 13, 2026-04-21 10:30:10 to 2026-04-21 10:30:12, worst 6.31 V at "
              "record 11 (yellow: below 6.6 V)\n");
    // Checking limits over the archive must print exactly what checking the capture file prints.
    EXPECT_EQ(whole.out, DecodeWithoutArchive(check + " " + ShellQuoted(pass)).out);
    // Record numbers count from the start of the range. i 9 (10:30:09) is record 1, so the yellow
    // stretch at i 10 to 12 becomes records 2 to 4. With only yellow in range, the status is 3.
    const ToolRun ranged = Decode("--from-archive " + check + " --from 2026-04-21T10:30:09Z --to 2026-04-21T10:30:19Z");
    EXPECT_EQ(ranged.status, 3) << ranged.err;
    EXPECT_EQ(ranged.out.rfind("yellow Battery 1 Volt: records 2 to 4, 2026-04-21 10:30:10 to ", 0), 0u) << ranged.out;
    // Up to 10:30:04 only i 0 to 4 are read, and all of them are green. The run gives status 0 and
    // writes nothing to standard output, even with --jsonl -.
    const ToolRun green = Decode("--from-archive " + check + " --to 2026-04-21T10:30:04Z --jsonl -");
    EXPECT_EQ(green.status, 0) << green.err;
    EXPECT_EQ(green.out, "");
}

TEST_F(ArchiveToolTest, UsesTheDefaultArchiveOrTheOneTheEnvironmentNames) {
    // With no --archive and PELORIN_ARCHIVE unset, the add goes to the tool's default archive.
    ASSERT_EQ(DecodeWithoutArchive("--archive-add " + ShellQuoted(kOnePass)).status, 0);
    // A program outside the system folders keeps its files beside it where
    // it may write there, else in the user's data folder: either way one of them.
    const bool beside = std::filesystem::exists(std::filesystem::path(PELORIN_DECODE_BINARY).parent_path() / "archive.sqlite");
    // XDG_DATA_HOME points at the temp folder's data directory, so a default archive in the user's
    // data folder ends up in pelorin-telemetry there.
    const bool inData = std::filesystem::exists(folder_.File("data/pelorin-telemetry/archive.sqlite"));
    EXPECT_TRUE(beside || inData);
    // The archive beside the binary is removed so that it cannot carry over into later runs or
    // tests.
    if (beside) std::filesystem::remove(std::filesystem::path(PELORIN_DECODE_BINARY).parent_path() / "archive.sqlite");
    const std::string named = folder_.File("named.sqlite");
    // PELORIN_ARCHIVE is set after Environment's env -u, so the tool still sees it. The result is
    // an archive named only through the environment.
    const std::string withNamed = Environment() + " PELORIN_ARCHIVE=" + ShellQuoted(named) + " " +
                                  ShellQuoted(PELORIN_DECODE_BINARY);
    // A command that only reads makes no archive; one that writes does.
    const ToolRun missing = RunShell(withNamed + " --passes", folder_.File("stderr.txt"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "pelorin-decode: no archive at " + named + "\n");
    EXPECT_FALSE(std::filesystem::exists(named));
    ASSERT_EQ(RunShell(withNamed + " --archive-add " + ShellQuoted(kOnePass), folder_.File("stderr.txt")).status, 0);
    const ToolRun run = RunShell(withNamed + " --passes", folder_.File("stderr.txt"));
    EXPECT_EQ(run.status, 0) << run.err;
    // The one-pass sample's 40 records must show up as a pass in the archive just made.
    EXPECT_NE(run.out.find("  40  "), std::string::npos) << run.out;
}

TEST_F(ArchiveToolTest, RefusesWhatIsNoArchiveAndLeavesItAsItWas) {
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass)).status, 0);
    // The bytes of a valid archive are kept as the source for the truncated and garbled cases.
    const std::string good = ReadFileBytes(Archive());
    const std::string newer = folder_.File("newer.sqlite");
    std::filesystem::copy_file(Archive(), newer);
    // This copy is marked with schema version 99, so the tool must report it as written by a newer
    // version.
    Sql("UPDATE archive_schema SET version = 99", newer);
    const std::string other = folder_.File("other.sqlite");
    // This is a valid SQLite database with none of the archive's tables. It must be recognised as
    // someone else's database.
    Sql("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')", other);
    struct Case {
        std::string path;
        std::string words;
    };
    // The cut case keeps a third of the archive. The garbled case keeps the first 100 bytes,
    // SQLite's file header, and fills the rest with 'x'. The last case is a directory.
    const std::vector<Case> cases{
        {folder_.Write("notes.txt", std::string("station notes\n")), "not an archive"},
        {folder_.Write("cut.sqlite", good.substr(0, good.size() / 3)), "damaged"},
        {folder_.Write("garbled.sqlite", good.substr(0, 100) + std::string(good.size() - 100, 'x')), "archive"},
        {newer, "newer version of this program (archive version 99"},
        {other, "not a Pelorin archive"},
        {folder_.Path().string(), "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A directory cannot be read as bytes, so it gets no before/after comparison.
        const bool isFolder = std::filesystem::is_directory(c.path);
        const std::string before = isFolder ? "" : ReadFileBytes(c.path);
        // Each bad archive is tried with a writing command and a reading one. Both must exit 1 and
        // name the problem.
        for (const std::string& command : {"--archive-add " + ShellQuoted(kOnePass), std::string("--passes")}) {
            const ToolRun run = Decode(command, c.path);
            EXPECT_EQ(run.status, 1) << run.out;
            EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
        }
        if (!isFolder) {
            // The refused file must be left byte for byte as it was, for writing commands as well.
            EXPECT_EQ(ReadFileBytes(c.path), before);
        }
    }
}

TEST_F(ArchiveToolTest, TheArchiveIsNeverAnOutputByAnySpellingAndNothingIsWritten) {
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass)).status, 0);
    const std::string before = ReadFileBytes(Archive());
    std::filesystem::create_directories(folder_.File("sub"));
    // The symlink and the hard link reach the archive under other names. The hard link shares the
    // file without sharing any path component.
    std::filesystem::create_symlink(Archive(), folder_.File("link.sqlite"));
    std::filesystem::create_hard_link(Archive(), folder_.File("hard.sqlite"));
    const std::string limits = folder_.Write("limits.json", std::string(R"({"format": "pelorin-limits", "version": 1,
        "channels": {"Battery 1 Volt": {"red": {"below": 6.0}}}})"));
    // Run from the archive's folder, so that relative names spell it too.
    const std::vector<std::string> spellings{
        "archive.sqlite",      "./archive.sqlite",     "sub/../archive.sqlite",       Archive(),
        "link.sqlite",         "hard.sqlite",          "archive.sqlite-wal",          "./archive.sqlite-shm",
        Archive() + "-journal",
    };
    // SPELLING stands for the output's name; the archive is named as the
    // test names it, absolute.
    const std::vector<std::string> commands{
        "--from-archive --jsonl SPELLING",
        "--from-archive --table SPELLING",
        "--from-archive --csv SPELLING",
        "--from-archive --stream --table SPELLING",
        "--from-archive --tlm SPELLING",
        "--check-limits --limits " + ShellQuoted(limits) + " --from-archive --jsonl SPELLING",
        "--listen localhost:1 --jsonl SPELLING",
        "--listen localhost:1 --record-to SPELLING",
        "--listen localhost:1 --packet-log SPELLING",
        "--archive-add --packet-log SPELLING " + ShellQuoted(kOnePass),
    };
    // Each command with three of the spellings, each spelling with several commands.
    for (std::size_t c = 0; c < commands.size(); ++c) {
        // s steps by 3 from c and wraps modulo the nine spellings, so each command gets three of
        // them. Command 8, for example, uses spellings 8, 2 and 5.
        for (std::size_t s = c; s < c + spellings.size(); s += 3) {
            const std::string& spelling = spellings[s % spellings.size()];
            std::string arguments = commands[c];
            // The length 8 is that of "SPELLING". The placeholder appears once in each command.
            arguments.replace(arguments.find("SPELLING"), 8, ShellQuoted(spelling));
            // The run starts from the temp folder, so relative spellings resolve to the archive.
            // timeout 10 ends any run that would wait on localhost:1, so a missed refusal fails
            // the test instead of hanging it.
            const ToolRun run = RunShell("cd " + ShellQuoted(folder_.Path().string()) + " && " + Environment() +
                                             " timeout 10 " + ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " +
                                             ShellQuoted(Archive()) + " " + arguments,
                                         folder_.File("stderr.txt"));
            SCOPED_TRACE(arguments);
            EXPECT_EQ(run.status, 2) << run.err;
            // Only the first stderr line is compared. It names the output as spelled and the
            // archive as the absolute path given to --archive.
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                      "pelorin-decode: output " + spelling + " is the input " + Archive() + "; refusing to overwrite it");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(ReadFileBytes(Archive()), before);
            // SQLite's side files must not exist after a refused run. The spellings include them,
            // so writing to one of them would damage the archive as well.
            for (const std::string suffix : {"-wal", "-shm", "-journal"}) {
                EXPECT_FALSE(std::filesystem::exists(Archive() + suffix)) << suffix;
            }
        }
    }
    // Standard output that is the archive, and the archive one of PELORIN_ARCHIVE.
    const ToolRun appended = Decode("--from-archive --csv - >> " + ShellQuoted(Archive()));
    EXPECT_EQ(appended.status, 2) << appended.err;
    // Here the archive is chosen by PELORIN_ARCHIVE and the output is the hard link, so neither
    // the option nor the path spelling gives the match away.
    const ToolRun named = RunShell(Environment() + " PELORIN_ARCHIVE=" + ShellQuoted(Archive()) + " " +
                                       ShellQuoted(PELORIN_DECODE_BINARY) + " --from-archive --jsonl " +
                                       ShellQuoted(folder_.File("hard.sqlite")),
                                   folder_.File("stderr.txt"));
    EXPECT_EQ(named.status, 2) << named.err;
    EXPECT_EQ(ReadFileBytes(Archive()), before);
    // An output beside it is written as ever.
    const ToolRun beside = Decode("--from-archive --jsonl " + ShellQuoted(folder_.File("archive.jsonl")));
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(ReadFileBytes(Archive()), before);
}

TEST_F(ArchiveToolTest, AnAddRefusesAPacketLogOrAnArchiveThatIsOneOfItsCaptures) {
    // This 20-frame capture serves as both input and would-be output in the packet-log cases.
    const std::string capture = WriteCapture("cap.kss", 20);
    const std::string captureBytes = ReadFileBytes(capture);
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass)).status, 0);
    const std::string archiveBytes = ReadFileBytes(Archive());
    struct Case {
        std::string arguments;
        std::string message;
    };
    // There are four cases: the packet log is the capture itself; the same through "./"; the
    // archive is added as a capture; and a capture list whose second item spells the archive
    // through sub/.. (the message then names the archive as output).
    const std::vector<Case> cases{
        {"--archive-add --packet-log " + ShellQuoted(capture) + " " + ShellQuoted(capture),
         "output " + capture + " is the input " + capture},
        {"--archive-add --packet-log " + ShellQuoted(folder_.File("./cap.kss")) + " " + ShellQuoted(capture),
         "output " + folder_.File("./cap.kss") + " is the input " + capture},
        {"--archive-add " + ShellQuoted(Archive()), "output " + Archive() + " is the input " + Archive()},
        {"--archive-add " + ShellQuoted(capture) + " " + ShellQuoted(folder_.File("sub/../archive.sqlite")),
         "output " + Archive() + " is the input " + folder_.File("sub/../archive.sqlite")},
    };
    // sub must exist for sub/../archive.sqlite to resolve to the archive. It is created before any
    // case runs.
    std::filesystem::create_directories(folder_.File("sub"));
    for (const Case& c : cases) {
        // A packet log that is its capture grows as it is read: bounded, so
        // that such a fault fails instead of filling the disk.
        const ToolRun run = RunShell("ulimit -f 20000 && " + Environment() + " timeout 20 " +
                                         ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(Archive()) +
                                         " " + c.arguments,
                                     folder_.File("stderr.txt"));
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.err, "pelorin-decode: " + c.message + "; refusing to overwrite it\n") << c.arguments;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFileBytes(capture), captureBytes);
        EXPECT_EQ(ReadFileBytes(Archive()), archiveBytes);
    }
}

TEST_F(ArchiveToolTest, AReadOnlyArchiveIsQueriedButNeverChanged) {
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass)).status, 0);
    // Mode 0444 makes the archive read-only. Queries must still work, and an add must fail without
    // touching the bytes.
    ASSERT_EQ(::chmod(Archive().c_str(), 0444), 0);
    const std::string before = ReadFileBytes(Archive());
    const ToolRun passes = Decode("--passes");
    EXPECT_EQ(passes.status, 0) << passes.err;
    EXPECT_NE(passes.out.find("  40  "), std::string::npos) << passes.out;
    const ToolRun add = Decode("--archive-add " + ShellQuoted(kThreePasses));
    EXPECT_EQ(add.status, 1);
    EXPECT_NE(add.err.find("read-only; nothing was added"), std::string::npos) << add.err;
    EXPECT_EQ(ReadFileBytes(Archive()), before);
}

TEST_F(ArchiveToolTest, AKillAtAnyMomentKeepsEveryCommittedFrameAndASecondAddCompletesTheSet) {
    constexpr std::uint32_t kFrames = 60000;
    const std::string capture = WriteCapture("big.kss", kFrames);
    // Starts an add into `archive` and kills it once `killNow` says so (asked
    // every few milliseconds), or lets it end.
    const auto add = [&](const std::string& archive, const std::function<bool()>& killNow) {
        // The child sends standard output to /dev/null and replaces itself with the tool.
        // _exit(127) after a failed exec keeps the child from running the rest of the test.
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string archiveOption = "--archive=" + archive;
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::execl(PELORIN_DECODE_BINARY, "pelorin-decode", archiveOption.c_str(), "--archive-add", "--station",
                    "QK3WN", capture.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        // The parent polls with WNOHANG every 2 ms. A null killNow lets the add run to its end;
        // otherwise SIGKILL is followed by a blocking waitpid that reaps the child.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (killNow && killNow()) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    const auto after = [](std::chrono::milliseconds wait) {
        // The returned predicate becomes true once its deadline has passed. The deadline is fixed
        // when after() is called, just before the add it limits.
        return [deadline = std::chrono::steady_clock::now() + wait] { return std::chrono::steady_clock::now() >= deadline; };
    };
    // Kills come at any moment of an add, however fast this build adds.
    const auto started = std::chrono::steady_clock::now();
    // A full add into a separate archive measures how long one takes on this machine. Later kill
    // delays are drawn from 5 ms up to that duration.
    add(folder_.File("timing.sqlite"), nullptr);
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // With a fixed seed, the same measured duration gives the same kill delays from run to run.
    std::mt19937 random(20261213);
    std::int64_t committed = 0;
    int partial = 0;
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE(kill);
        if (kill == 0) {
            // The first just after the add's first commit is seen: one kill
            // in the middle of an add whatever the machine's speed.
            add(Archive(), [&] {
                // Prepending "0" lets an empty reply, before the table exists, read as 0. A count
                // such as "20000\n" becomes "020000\n", and stoll reads 20000, stopping at the
                // newline.
                return std::filesystem::exists(Archive()) && std::stoll("0" + Sql("SELECT count(*) FROM frames")) > 0;
            });
        } else {
            add(Archive(), after(std::chrono::milliseconds(
                               std::uniform_int_distribution<std::int64_t>(5, whole.count())(random))));
        }
        // After each kill the archive must still pass SQLite's integrity check.
        EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok\n");
        const std::int64_t frames = std::stoll("0" + Sql("SELECT count(*) FROM frames"));
        // Whole transactions only, and never fewer than before.
        EXPECT_GE(frames, committed);
        // Only whole transactions may be present, so the count is 0, 20000, 40000 or 60000.
        EXPECT_TRUE(frames % 20000 == 0 || frames == kFrames) << frames;
        // Every add uses one station and one capture, so frames and receptions must stay equal in
        // number.
        EXPECT_EQ(Sql("SELECT count(*) FROM frames") , Sql("SELECT count(*) FROM receptions"));
        committed = frames;
        if (frames > 0 && frames < kFrames) ++partial;
        if (frames > 0) {
            // A partly filled archive must still answer --passes.
            const ToolRun passes = Decode("--passes --json");
            EXPECT_EQ(passes.status, 0) << passes.err;
        }
    }
    // Kills that came in the middle of an add, after a commit.
    EXPECT_GT(partial, 0);
    const ToolRun last = Decode("--archive-add --station QK3WN " + ShellQuoted(capture));
    ASSERT_EQ(last.status, 0) << last.err;
    // count(record) counts the rows whose record is not null, so every one of the 60000 frames
    // must carry a decoded record.
    EXPECT_EQ(Sql("SELECT count(*), count(record) FROM frames"), std::to_string(kFrames) + "|" + std::to_string(kFrames) + "\n");
    EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok\n");
    // The first records read back as the capture gives them.
    const ToolRun fromArchive = Decode("--from-archive --csv - --to 2026-04-21T11:00:00Z");
    const ToolRun fromCapture = DecodeWithoutArchive("--csv - --to 2026-04-21T11:00:00Z " + ShellQuoted(capture));
    EXPECT_EQ(fromArchive.out, fromCapture.out);
    EXPECT_GT(fromArchive.out.size(), 1000u);
}

// Why a mount namespace of the test's own (for a small disk) is refused
// here, as in a chroot or a container whose seccomp profile blocks user
// namespaces; empty where it is granted.
std::string WhyNoMountNamespace(const TempFolder& folder) {
    // The probe runs `true` in a new mount namespace with the user mapped to root. Status 0 means
    // the namespace is granted.
    const ToolRun probe = RunShell("unshare --mount --map-root-user true", folder.File("unshare-err.txt"));
    if (probe.status == 0) return {};
    // The reason is the probe's stderr, or its exit status when stderr is empty.
    return "unshare --mount --map-root-user: " + (probe.err.empty() ? "status " + std::to_string(probe.status) : probe.err);
}

TEST_F(ArchiveToolTest, ADiskThatFillsUpStopsTheAddClearlyAndKeepsTheArchiveWhole) {
    const std::string refused = WhyNoMountNamespace(folder_);
    if (!refused.empty()) {
        GTEST_SKIP() << "no disk of the test's own on this machine (" << refused
                     << "); ADiskThatFillsUpUnderAWriterThatSaysSoKeepsTheArchiveWhole tests the same path";
    }
    // A 40000-frame capture is meant to outgrow the 2 MB disk. The 100 frames at serial 1000000
    // fit on it first.
    const std::string capture = WriteCapture("big.kss", 40000);
    const std::string small = WriteCapture("small.kss", 100, 1000000);
    const std::string disk = folder_.File("disk");
    std::filesystem::create_directory(disk);
    // A 2 MB disk of its own, in a mount namespace of the test's.
    const std::string script =
        "mount -t tmpfs -o size=2M tmpfs " + ShellQuoted(disk) + " || exit 99; " + Environment() + " " +
        ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(disk + "/a.sqlite") + " --archive-add " +
        ShellQuoted(small) + " >/dev/null || exit 98; " + Environment() + " " + ShellQuoted(PELORIN_DECODE_BINARY) +
        " --archive " + ShellQuoted(disk + "/a.sqlite") + " --archive-add " + ShellQuoted(capture) +
        "; echo \"add=$?\"; sqlite3 " + ShellQuoted(disk + "/a.sqlite") +
        " 'PRAGMA integrity_check; SELECT count(*) FROM frames'; " + Environment() + " " +
        ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(disk + "/a.sqlite") + " --passes --json";
    // The mount exists only inside this namespace and disappears with it, so the test never needs
    // a real mount.
    const ToolRun run = RunShell("unshare --mount --map-root-user sh -c " + ShellQuoted(script), folder_.File("err.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The big add exited 1 and the archive passed its integrity check. Its frame count is still
    // 100, the small capture alone.
    EXPECT_NE(run.out.find("add=1\nok\n100\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"records\":100,"), std::string::npos) << run.out;
    // The tool's stderr must name the cause as a full disk.
    EXPECT_NE(run.err.find("disk full"), std::string::npos) << run.err;
}

TEST_F(ArchiveToolTest, ADiskThatFillsUpUnderAWriterThatSaysSoKeepsTheArchiveWhole) {
    // Every machine grants this: the writes of the archive's files fail with
    // ENOSPC once they have grown by the space left, whatever step (frames,
    // receptions, blocks, the commit, the checkpoint) that reaches.
    const std::string capture = WriteCapture("big.kss", 40000);
    // These 100 frames, a pass apart from the big capture, must survive every failed add below.
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(WriteCapture("small.kss", 100, 1000000))).status, 0);
    // The archive's path, with symlinks resolved, is handed to the shim as the file whose writes
    // run out of space.
    const std::string disk = std::filesystem::canonical(folder_.Path()).string() + "/archive.sqlite";
    std::int64_t frames = 100;
    // Three increasing space budgets let the failure land at different steps of the add.
    for (const char* space : {"40000", "200000", "1000000"}) {
        // LD_PRELOAD puts the shim ahead of the AddressSanitizer runtime. verify_asan_link_order=0
        // keeps a sanitized build from refusing to start because of that order.
        const ToolRun add = RunShell(Environment() + " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=" +
                                         ShellQuoted(PELORIN_FILE_CALL_SHIM) + " PELORIN_SHIM_FULL_DISK=" +
                                         ShellQuoted(disk) + " PELORIN_SHIM_DISK_SPACE=" + space + " " +
                                         ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(Archive()) +
                                         " --archive-add " + ShellQuoted(capture),
                                     folder_.File("stderr.txt"));
        EXPECT_EQ(add.status, 1) << space << ": " << add.out << add.err;
        EXPECT_NE(add.err.find("disk full"), std::string::npos) << space << ": " << add.err;
        // What the add says it stored is there, and nothing else.
        const std::size_t told = add.out.find(" frames new");
        if (told != std::string::npos) {
            const std::size_t start = add.out.rfind(' ', told - 1) + 1;
            frames += std::stoll(add.out.substr(start, told - start));
        }
        // frames accumulates across the budgets on the same archive. It must equal exactly what
        // the adds reported, with the integrity check passing.
        EXPECT_EQ(Sql("PRAGMA integrity_check; SELECT count(*) FROM frames"), "ok\n" + std::to_string(frames) + "\n")
            << space << ": " << add.out;
        // The pass that was there reads whole.
        EXPECT_NE(Decode("--passes --json").out.find("\"records\":100,"), std::string::npos) << space;
    }
}

TEST_F(ArchiveToolTest, TwoStationsAddingTheSameFramesAtOnceKeepEachFrameOnceAndBothReceptions) {
    // Two transactions each: the second of one station waits for the other's.
    const std::string capture = WriteCapture("pass.kss", 24000);
    std::vector<pid_t> children;
    for (const char* station : {"QK3WN", "N0CALL"}) {
        // Both children are started before either is waited for, so the two adds overlap in time.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string archiveOption = "--archive=" + Archive();
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::execl(PELORIN_DECODE_BINARY, "pelorin-decode", archiveOption.c_str(), "--archive-add", "--station", station,
                    capture.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The frames table must hold each of the 24000 distinct frames once.
    EXPECT_EQ(Sql("SELECT count(*), count(DISTINCT bytes) FROM frames"), "24000|24000\n");
    // There are two receptions per frame, one per station: 24000 × 2.
    EXPECT_EQ(Sql("SELECT count(*) FROM receptions"), "48000\n");
}

TEST_F(ArchiveToolTest, KeepsOtherStationsFramesOnlyWhenAskedAndEveryStationOfAnExport) {
    ToolRun plain = Decode("--archive-add " + ShellQuoted(kOnePass));
    EXPECT_NE(plain.out.find(": 40 frames new (40 records)"), std::string::npos) << plain.out;
    const std::string all = folder_.File("all.sqlite");
    // With other stations' frames kept, 42 frames are new (2 give no record) and 5 repeat, giving
    // 47 receptions (42 + 5).
    ToolRun others = Decode("--archive-add --archive-other-frames " + ShellQuoted(kOnePass), all);
    // The sample's other stations send some frames twice: each frame once, each reception kept.
    EXPECT_NE(others.out.find(": 42 frames new (40 records), 5 already there; 47 receptions new"), std::string::npos)
        << others.out;

    // A frame of the satellite heard by this station and, in a network
    // export, by two others: one record, three stations, the earliest time.
    synth::TelemetryFrame telemetry;
    // Serial 4242 makes this frame distinct from the sample's frames.
    const synth::Bytes frame = telemetry.U32(0, 4242).Build();
    synth::Bytes capture;
    synth::AppendKiss(capture, synth::TimestampFrame("2026-04-21 10:30:10"));
    synth::AppendKiss(capture, frame);
    std::string hex;
    // Every byte after the built frame's first is written as two upper-case hex digits. The
    // export's frame text therefore starts one byte into the built frame.
    for (std::size_t i = 1; i < frame.size(); ++i) hex += "0123456789ABCDEF"[frame[i] >> 4], hex += "0123456789ABCDEF"[frame[i] & 15];
    // The two export lines fall 5 s before and 3 s after the own reception at 10:30:10.
    const std::string export_ = R"({"timestamp": "2026-04-21T10:30:05Z", "frame": ")" + hex + R"(", "observer": "QH2BNR"})" + "\n" +
                                R"({"timestamp": "2026-04-21T10:30:13Z", "frame": ")" + hex + R"(", "observer": "QA0DLO"})" + "\n";
    const std::string mixed = folder_.File("mixed.sqlite");
    ToolRun added = Decode("--archive-add --station QK3WN " + ShellQuoted(folder_.Write("own.kss", capture)) + " " +
                               ShellQuoted(folder_.Write("export.jsonl", export_)),
                           mixed);
    ASSERT_EQ(added.status, 0) << added.err;
    // The first file gives 1 new frame, and 3 receptions are stored: one from the capture and one
    // from each export line.
    EXPECT_NE(added.out.find(": 1 frame new (1 record), 1 already there; 3 receptions new"), std::string::npos) << added.out;
    const ToolRun table = Decode("--from-archive --table - --channels 1", mixed);
    // The single record's time is 10:30:05, the earliest of its three receptions.
    EXPECT_NE(table.out.find("\n1,2026-04-21T10:30:05Z,"), std::string::npos) << table.out;
    for (const char* station : {"QK3WN", "QH2BNR", "QA0DLO"}) EXPECT_NE(table.out.find(station), std::string::npos) << table.out;
}

TEST_F(ArchiveToolTest, SyncsTwoArchivesBothWaysOnceAndThenFindsNothingNew) {
    ASSERT_EQ(Decode("--archive-add " + ShellQuoted(kOnePass)).status, 0);
    const std::string team = folder_.File("team.sqlite");
    // The team archive gets the three-pass sample under another station, so it shares no frames
    // with the first archive.
    ASSERT_EQ(Decode("--archive-add --station N0CALL " + ShellQuoted(kThreePasses), team).status, 0);
    const ToolRun sync = Decode("--archive-sync " + ShellQuoted(team) + " --both-ways");
    ASSERT_EQ(sync.status, 0) << sync.err;
    // First, 40 frames go to the team archive. Its 160 then come back: 120 new and 40 already
    // there.
    EXPECT_EQ(sync.out, "SQLite archive " + team + ": 40 frames new (40 records), 0 already there; 40 receptions new\n" +
                            "SQLite archive " + Archive() + ": 120 frames new (120 records), 40 already there; 120 receptions new\n");
    // The same records; records of the same second may come in another order.
    const auto sortedLines = [](const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const ToolRun mine = Decode("--from-archive --csv -");
    // 161 newline-terminated lines: one per record for the 160 records (40 + 120), and one more.
    EXPECT_EQ(std::count(mine.out.begin(), mine.out.end(), '\n'), 161);
    EXPECT_EQ(sortedLines(mine.out), sortedLines(Decode("--from-archive --csv -", team).out));
    // Again: nothing new either way (what came from the team is offered back
    // once, and found there).
    const ToolRun again = Decode("--archive-sync " + ShellQuoted(team) + " --both-ways");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find(team + ": 0 frames new (0 records), 120 already there; 0 receptions new\n"), std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find(Archive() + ": 0 frames new (0 records), 0 already there; 0 receptions new\n"), std::string::npos)
        << again.out;
    // The PostgreSQL host is a socket folder that does not exist, so the connection must fail. The
    // error must name the database but never echo the password given in the URI.
    const ToolRun unreachable = Decode("--archive-sync 'postgresql:///pelorin?host=" + folder_.File("nowhere") + "&password=secret'");
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err.find("secret"), std::string::npos) << unreachable.err;
    EXPECT_NE(unreachable.err.find("pelorin"), std::string::npos) << unreachable.err;
}

TEST_F(ArchiveToolTest, RefusesOptionsThatDoNotGoTogether) {
    // Each pair is arguments and a phrase the usage error must contain. The check uses find, not
    // exact text.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"--archive-add", "--archive-add needs the capture files to add"},
        {"--from-archive", "--from-archive needs an output"},
        {"--from-archive --csv - " + ShellQuoted(kOnePass), "the archive's commands read no capture file"},
        {"--passes --csv -", "--passes, --archive-sync and --archive-upgrade write no other output"},
        {"--archive-upgrade --from 2026-04-21", "--archive-upgrade upgrades everything; no --from or --to"},
        {"--passes --archive-add " + ShellQuoted(kOnePass), "give one of"},
        {"--passes --pass-gap 0", "--pass-gap needs whole minutes"},
        {"--station X " + ShellQuoted(kOnePass), "--station and --archive-other-frames go with"},
        {"--both-ways --passes", "--both-ways goes with --archive-sync"},
        {"--from-archive --stream --csv -", "--stream writes --jsonl and --table only"},
    };
    for (const auto& [arguments, words] : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun run = Decode(arguments);
        // Status 2 marks a refused command line, as in the output-is-input tests.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
    }
    // Even with an archive named, --archive alone beside a capture, with no archive command, is
    // refused as a usage error.
    const ToolRun alone = DecodeWithoutArchive("--archive x.sqlite " + ShellQuoted(kOnePass));
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--archive goes with"), std::string::npos) << alone.err;
}

}  // namespace
}  // namespace pelorin::test
