// Archives of versions 1 and 2 brought up to the newest version by
// pelorin-decode: real old archives read the same after, kills and a full disk in the middle, two
// processes at once, and syncs with a peer remade at the same address.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "archive/SqliteArchive.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace pelorin::test {
namespace {

const std::string kFixtures = PELORIN_ARCHIVE_FIXTURES_DIR;
const std::string kOnePass = PELORIN_SAMPLES_DIR "/pelorin-pass.kss";
const std::string kThreePasses = PELORIN_SAMPLES_DIR "/pelorin-three-passes.kss";

class ArchiveMigrationTest : public ::testing::Test {
protected:
    // Builds one shell line from the fixed environment, the quoted tool path, `--archive` and the
    // archive, then `arguments` as given, unquoted, so callers quote any path inside them with
    // ShellQuoted; stderr goes through a file in the temp folder.
    ToolRun Decode(const std::string& archive, const std::string& arguments) {
        return RunShell(Environment() + " " + ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(archive) +
                            " " + arguments,
                        folder_.File("stderr.txt"));
    }
    // Removes PELORIN_ARCHIVE so the runner's own setting cannot redirect the tool, fixes the
    // locale so messages compare byte for byte, and points HOME and XDG_DATA_HOME into the temp
    // folder so anything the tool places under them stays there.
    std::string Environment() const {
        return "env -u PELORIN_ARCHIVE LC_ALL=C HOME=" + ShellQuoted(folder_.File("home")) +
               " XDG_DATA_HOME=" + ShellQuoted(folder_.File("data"));
    }
    // Runs the sqlite3 shell and keeps only its stdout; in the shell's default output, columns are
    // joined by '|' and each row ends in a newline, which gives the "3|1\n" form the layouts below
    // compare against.
    std::string Sql(const std::string& archive, const std::string& query) {
        return RunShell("sqlite3 " + ShellQuoted(archive) + " " + ShellQuoted(query), folder_.File("sql-stderr.txt")).out;
    }
    // copy_file with default options fails when the destination exists, so each name can be used
    // only once per test.
    std::string CopyOfVersion1(const std::string& name) {
        const std::string copy = folder_.File(name);
        std::filesystem::copy_file(kFixtures + "/version1.sqlite", copy);
        return copy;
    }
    // The version-1 fixture with `frames` more frames, as version 1 laid
    // them out: an upgrade that takes a while to index them.
    std::string LargeVersion1(const std::string& name, int frames) {
        // The recursive query yields x = 1 to `frames`, one frame per x, one second apart with
        // random bytes and no record; the TRUNCATE checkpoint moves everything written into the
        // main file, so copying the .sqlite file alone, as the kill test does, carries every added
        // frame.
        const std::string archive = CopyOfVersion1(name);
        Sql(archive, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(frames) +
                         ") INSERT INTO frames (hash, probe, bytes, telemetry, time_ms, record) "
                         "SELECT random(), 0, randomblob(60), 0, 1776000000000 + x * 1000, NULL FROM n; "
                         "PRAGMA wal_checkpoint(TRUNCATE);");
        return archive;
    }
    // What tells the two versions apart, beside the version number.
    std::string Layout(const std::string& archive, const std::string& first = "") {
        return Sql(archive, first +
                   "SELECT max(version), count(*) FROM archive_schema; "
                   "SELECT count(*) FROM pragma_table_info('archive_state') WHERE name = 'archive_id'; "
                   "SELECT count(*) FROM sqlite_schema WHERE name IN ('frames_by_time', 'peer_cursors', 'staged_records'); "
                   "SELECT count(*) FROM frames;");
    }

    TempFolder folder_;
};

TEST_F(ArchiveMigrationTest, AnArchiveMadeByVersion1ReadsTheSameBeforeAndAfterItsUpgrade) {
    const std::string archive = CopyOfVersion1("old.sqlite");
    // Read as it is, unchanged.
    EXPECT_EQ(Decode(archive, "--passes").out, ReadFileBytes(kFixtures + "/version1.passes"));
    // Reading the passes does not upgrade: the archive is still at version 1.
    EXPECT_EQ(Sql(archive, "SELECT max(version) FROM archive_schema"), "1\n");

    const ToolRun upgrade = Decode(archive, "--archive-upgrade");
    ASSERT_EQ(upgrade.status, 0) << upgrade.err;
    // The notice of the upgrade goes to stderr and its result to stdout, each checked for exact
    // text.
    EXPECT_EQ(upgrade.err, "pelorin-decode: upgrading the archive " + archive + " from version 1 to version 3\n");
    EXPECT_EQ(upgrade.out, "SQLite archive " + archive + ": upgraded to version 3\n");

    // Every record, pass, reception and version-1 cursor as the old tool gave them.
    ASSERT_EQ(Decode(archive, "--from-archive --jsonl " + ShellQuoted(folder_.File("records.jsonl"))).status, 0);
    EXPECT_EQ(ReadFileBytes(folder_.File("records.jsonl")), ReadFileBytes(kFixtures + "/version1.jsonl"));
    EXPECT_EQ(Decode(archive, "--passes").out, ReadFileBytes(kFixtures + "/version1.passes"));
    EXPECT_EQ(Sql(archive, "SELECT hex(f.bytes), s.name, r.time_ms, o.kind, o.name FROM receptions r "
                           "JOIN frames f ON f.id = r.frame JOIN stations s ON s.id = r.station "
                           "JOIN origins o ON o.id = r.origin ORDER BY r.seq"),
              ReadFileBytes(kFixtures + "/version1.receptions"));
    EXPECT_EQ(Sql(archive, "SELECT peer, position FROM sync_cursors ORDER BY peer"),
              ReadFileBytes(kFixtures + "/version1.cursors"));
    // After the upgrade: version 3 in the single schema row, the archive_id column present, all
    // three new objects made, and the fixture's 80 frames unchanged.
    EXPECT_EQ(Layout(archive), "3|1\n1\n3\n80\n");
    const std::string id = Sql(archive, "SELECT archive_id FROM archive_state");
    // The id is 32 characters plus the newline the sqlite3 shell adds, hence 33; the next check
    // allows only lowercase hex digits and that newline.
    EXPECT_EQ(id.size(), 33u) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef\n"), std::string::npos) << id;

    // A second upgrade does nothing: status 0, nothing on stderr, and the id kept (checked below).
    const ToolRun again = Decode(archive, "--archive-upgrade");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, "SQLite archive " + archive + ": at version 3 already\n");
    EXPECT_EQ(Sql(archive, "SELECT archive_id FROM archive_state"), id);

    // An add upgrades too, and says so.
    const std::string other = CopyOfVersion1("other.sqlite");
    // A plain add on a version-1 archive upgrades it first, so its stderr carries the same notice.
    const ToolRun add = Decode(other, "--archive-add --station N0CALL " + ShellQuoted(kOnePass));
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_NE(add.err.find("upgrading the archive " + other + " from version 1 to version 3"), std::string::npos)
        << add.err;
    EXPECT_EQ(Layout(other), "3|1\n1\n3\n80\n");
    // Two archives, two ids.
    EXPECT_NE(Sql(other, "SELECT archive_id FROM archive_state"), id);
    // Nothing upgrades where nothing is: no archive is made.
    EXPECT_EQ(Decode(folder_.File("none.sqlite"), "--archive-upgrade").status, 1);
    // The failed upgrade of a path with no file must leave that path without a file.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("none.sqlite")));
}

// Version 2 kept its last, unfilled block whole; version 3 keeps such
// records a row each. The archive reads the same after the upgrade, and its
// first add turns that block into rows without losing or moving a record.
TEST_F(ArchiveMigrationTest, AnArchiveMadeByVersion2ReadsTheSameAfterItsUpgradeAndItsNextAdd) {
    const std::string archive = folder_.File("two.sqlite");
    // The version-2 fixture is copied so the test changes only its own copy.
    std::filesystem::copy_file(kFixtures + "/version2.sqlite", archive);
    const ToolRun upgrade = Decode(archive, "--archive-upgrade");
    ASSERT_EQ(upgrade.status, 0) << upgrade.err;
    EXPECT_EQ(upgrade.err, "pelorin-decode: upgrading the archive " + archive + " from version 2 to version 3\n");
    const std::string records = folder_.File("records.jsonl");
    ASSERT_EQ(Decode(archive, "--from-archive --jsonl " + ShellQuoted(records)).status, 0);
    const std::string before = ReadFileBytes(kFixtures + "/version2.jsonl");
    EXPECT_EQ(ReadFileBytes(records), before);
    EXPECT_EQ(Decode(archive, "--passes").out, ReadFileBytes(kFixtures + "/version2.passes"));
    EXPECT_EQ(Sql(archive, "SELECT peer_name, direction, position FROM peer_cursors ORDER BY peer_name, direction"),
              ReadFileBytes(kFixtures + "/version2.cursors"));
    // The upgrade alone leaves the version-2 block as it was: one row in record_blocks and nothing
    // staged.
    EXPECT_EQ(Sql(archive, "SELECT count(*) FROM record_blocks; SELECT count(*) FROM staged_records"), "1\n0\n");

    // A pass of another day: its records follow the old ones, which all stay.
    const ToolRun add = Decode(archive, "--archive-add --station N0CALL " + ShellQuoted(kThreePasses));
    ASSERT_EQ(add.status, 0) << add.err;
    // After the add no block is left, the staged records are numbered 0 to n-1 without gaps (count
    // equals max + 1), and as many frames point at a record as there are staged records; for 160
    // staged records the expected text is "0\n1\n160\n", built from the staged count itself.
    EXPECT_EQ(Sql(archive, "SELECT count(*) FROM record_blocks; SELECT count(*) = max(record) + 1 FROM staged_records; "
                           "SELECT count(*) FROM frames WHERE record IS NOT NULL"),
              "0\n1\n" + Sql(archive, "SELECT count(*) FROM staged_records"));
    const std::string after = folder_.File("after.jsonl");
    ASSERT_EQ(Decode(archive, "--from-archive --jsonl " + ShellQuoted(after)).status, 0);
    // A record's time and values: its number in the output shifts with the
    // new records, and a frame received again gains a station.
    const auto unnumbered = [](const std::string& line) {
        // Keeps the text from the first ", " up to the first ']'; when there is no ']', the length
        // passes the end and substr stops at the end of the line.
        const std::size_t from = line.find(", ");
        return line.substr(from, line.find(']') - from);
    };
    std::istringstream oldLines(before), newLines(ReadFileBytes(after));
    // A multiset, since two records may give the same text once their numbers are dropped.
    std::multiset<std::string> kept;
    for (std::string line; std::getline(newLines, line);) kept.insert(unnumbered(line));
    // 160 records in all after the add of the three passes.
    EXPECT_EQ(kept.size(), 160u);
    // Each line of the version-2 output must match exactly one line after the add, so no old
    // record is lost or doubled.
    for (std::string line; std::getline(oldLines, line);) EXPECT_EQ(kept.count(unnumbered(line)), 1u) << line;
}

// The window tells an upgrade's progress and may cancel it: the archive is
// then not opened, stays at its version, and an upgrade later goes through.
TEST_F(ArchiveMigrationTest, AnUpgradeToldItsProgressStopsWhenCancelledAndLeavesTheVersionItHad) {
    const std::string archive = CopyOfVersion1("cancelled.sqlite");
    std::vector<std::string> told;
    std::vector<int> percents;
    ArchiveNotice notice;
    notice.told = [&](const std::string& words) { told.push_back(words); };
    // A progress answer of false asks for the cancel.
    notice.progress = [&](int percent) {
        percents.push_back(percent);
        return false;
    };
    ArchiveResult opened;
    // A cancelled upgrade gives no archive, and the result carries the Cancelled fault and says
    // which version the file stays at.
    EXPECT_EQ(SqliteArchive::Open(archive, opened, ArchiveUse::Write, notice), nullptr);
    EXPECT_EQ(opened.fault, ArchiveFault::Cancelled) << opened.error;
    EXPECT_EQ(opened.error, archive + ": the upgrade was cancelled; it stays at version 1");
    EXPECT_EQ(told, (std::vector<std::string>{"upgrading the archive " + archive + " from version 1 to version 3"}));
    // For this 80-frame fixture progress is told once, at 100, and the false answer still undoes
    // the whole upgrade.
    EXPECT_EQ(percents, (std::vector<int>{100}));
    // Still version 1: no archive_id column and none of the three new objects.
    EXPECT_EQ(Layout(archive), "1|1\n0\n0\n80\n");
    EXPECT_EQ(Decode(archive, "--passes").out, ReadFileBytes(kFixtures + "/version1.passes"));

    // Now answering true, so the same call lets the upgrade finish and returns an open archive.
    notice.progress = [&](int percent) {
        percents.push_back(percent);
        return true;
    };
    auto upgraded = SqliteArchive::Open(archive, opened, ArchiveUse::Write, notice);
    ASSERT_NE(upgraded, nullptr) << opened.error;
    // The archive is closed before the sqlite3 shell reads its layout.
    upgraded.reset();
    EXPECT_EQ(percents, (std::vector<int>{100, 100}));
    EXPECT_EQ(Layout(archive), "3|1\n1\n3\n80\n");
}

TEST_F(ArchiveMigrationTest, AKillAtAnyMomentOfAnUpgradeLeavesVersion1OrAWholeNewVersion) {
    // 60000 extra frames make the upgrade long enough for random kill moments to fall within it.
    const std::string large = LargeVersion1("large.sqlite", 60000);
    const std::string passes = ReadFileBytes(kFixtures + "/version1.passes");
    // The 80 fixture frames plus the 60000 added, at version 1.
    const std::string version1 = "1|1\n0\n0\n60080\n";
    ASSERT_EQ(Layout(large), version1);
    // How long a whole upgrade takes here, to kill within it.
    const std::string timed = folder_.File("timed.sqlite");
    std::filesystem::copy_file(large, timed);
    const auto start = std::chrono::steady_clock::now();
    // The whole run, process start included, is timed on a copy so the kills below spread over
    // that span.
    ASSERT_EQ(Decode(timed, "--archive-upgrade").status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    // A fixed seed gives the same sequence of kill moments on each run with the same standard
    // library.
    std::mt19937 random(29);
    std::uniform_int_distribution<std::int64_t> moment(0, whole.count());
    int leftAtVersion1 = 0;
    for (int kill = 0; kill < 20; ++kill) {
        const std::string archive = folder_.File("killed.sqlite");
        // Files left by the previous killed run are removed: copy_file would refuse an existing
        // main file, and a leftover -wal or -shm must not be read together with the fresh copy.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(archive + suffix);
        std::filesystem::copy_file(large, archive);
        // The child execs the tool directly, with no shell between, so SIGKILL reaches the tool
        // itself; its output goes to /dev/null, and _exit(127) is reached only when execl fails.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string option = "--archive=" + archive;
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::execl(PELORIN_DECODE_BINARY, "pelorin-decode", option.c_str(), "--archive-upgrade", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Sleeps a random time of 0 to the whole measured upgrade, then kills with SIGKILL, which
        // the tool cannot catch, and reaps the child.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The tool reads it as before, whichever version it is at.
        EXPECT_EQ(Decode(archive, "--passes").out, passes) << "kill " << kill;
        const std::string layout = Layout(archive, "PRAGMA integrity_check; ");
        // The file must pass SQLite's integrity check and be either wholly version 1 or wholly
        // version 3 with all 60080 frames; any mix of the two fails.
        EXPECT_TRUE(layout == "ok\n" + version1 || layout == "ok\n3|1\n1\n3\n60080\n") << "kill " << kill << ": " << layout;
        if (layout == "ok\n" + version1) ++leftAtVersion1;
    }
    // Printed only, not checked: how many kills land before the upgrade commits depends on timing.
    std::cout << leftAtVersion1 << " of 20 kills left version 1\n";
}

TEST_F(ArchiveMigrationTest, AFullDiskDuringAnUpgradeLeavesVersion1WholeAndSaysSo) {
    // 30000 extra frames give the upgrade enough to write for the shim's limited space to run out.
    const std::string archive = LargeVersion1("full.sqlite", 30000);
    const std::string disk = std::filesystem::canonical(archive).string();
    // The preloaded shim is told the archive's resolved absolute path and a space limit;
    // verify_asan_link_order=0 is needed under AddressSanitizer, which otherwise refuses to start
    // when another library is preloaded ahead of its runtime.
    const ToolRun upgrade = RunShell(Environment() + " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=" +
                                         ShellQuoted(PELORIN_FILE_CALL_SHIM) + " PELORIN_SHIM_FULL_DISK=" +
                                         ShellQuoted(disk) + " PELORIN_SHIM_DISK_SPACE=100000 " +
                                         ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(archive) +
                                         " --archive-upgrade",
                                     folder_.File("stderr.txt"));
    // The failed upgrade exits with 1 and its message names both the full disk and the version the
    // archive keeps.
    EXPECT_EQ(upgrade.status, 1) << upgrade.out << upgrade.err;
    EXPECT_NE(upgrade.err.find("disk full"), std::string::npos) << upgrade.err;
    EXPECT_NE(upgrade.err.find("it stays at version 1"), std::string::npos) << upgrade.err;
    // Still version 1 with every frame, and it passes the integrity check below.
    EXPECT_EQ(Layout(archive), "1|1\n0\n0\n30080\n");
    EXPECT_EQ(Sql(archive, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(Decode(archive, "--passes").out, ReadFileBytes(kFixtures + "/version1.passes"));
}

TEST_F(ArchiveMigrationTest, TwoProcessesUpgradingAtOnceUpgradeOnce) {
    // 100000 extra frames keep the first upgrade running while the second process starts.
    const std::string archive = LargeVersion1("shared.sqlite", 100000);
    // Both tools start in the background in the temp folder, each with its own output files; after
    // both end, their stderr and then stdout are printed, so all four land in `both.out`.
    const ToolRun both = RunShell(
        "cd " + ShellQuoted(folder_.Path().string()) + " && for n in 1 2; do " + Environment() + " " +
            ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(archive) +
            " --archive-upgrade >out$n.txt 2>err$n.txt & done; wait; cat err1.txt err2.txt out1.txt out2.txt",
        folder_.File("stderr.txt"));
    const auto count = [&](const std::string& words) {
        std::size_t found = 0;
        // The search resumes one character after each match, so every occurrence is counted.
        for (std::size_t at = both.out.find(words); at != std::string::npos; at = both.out.find(words, at + 1)) ++found;
        return found;
    };
    // One process did the upgrade and said so; the other found version 3 already, so the upgrade
    // ran exactly once.
    EXPECT_EQ(count("pelorin-decode: upgrading the archive"), 1u) << both.out;
    EXPECT_EQ(count(": upgraded to version 3\n"), 1u) << both.out;
    EXPECT_EQ(count(": at version 3 already\n"), 1u) << both.out;
    EXPECT_EQ(Layout(archive), "3|1\n1\n3\n100080\n");
}

TEST_F(ArchiveMigrationTest, ASyncWithATeamArchiveRemadeAtTheSameAddressSendsEverythingAgain) {
    const std::string station = folder_.File("station.sqlite");
    const std::string team = folder_.File("team/team.sqlite");
    ASSERT_EQ(Decode(station, "--archive-add --station N0CALL " + ShellQuoted(kOnePass)).status, 0);
    ToolRun sync = Decode(station, "--archive-sync " + ShellQuoted(team) + " --both-ways");
    ASSERT_EQ(sync.status, 0) << sync.err;
    EXPECT_EQ(sync.err, "");

    // The team's archive made anew, with other frames, at the same place.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(team + suffix);
    // The team's file is made again from other passes and another station, at the same path the
    // station's cursors were kept for.
    ASSERT_EQ(Decode(team, "--archive-add --station QA1XYZ " + ShellQuoted(kThreePasses)).status, 0);
    sync = Decode(station, "--archive-sync " + ShellQuoted(team) + " --both-ways");
    ASSERT_EQ(sync.status, 0) << sync.err;
    // The station sees that the peer at that path was made anew and syncs it from the start
    // instead of trusting its old cursor.
    EXPECT_NE(sync.err.find("made anew): syncing it from the start"), std::string::npos) << sync.err;
    // Nothing missing on either side: the station's pass and the team's three.
    const std::string records = "SELECT count(*) FROM frames WHERE record IS NOT NULL";
    // Both sides hold the same records after the sync, and list the same passes.
    EXPECT_EQ(Sql(team, records), "160\n");
    EXPECT_EQ(Sql(station, records), "160\n");
    EXPECT_EQ(Decode(team, "--passes").out, Decode(station, "--passes").out);
    // What came from the team is offered back once, and found there.
    ASSERT_EQ(Decode(station, "--archive-sync " + ShellQuoted(team) + " --both-ways").status, 0);
    // Named from another folder, the same peer: its cursors are found, nothing is offered again.
    sync = RunShell("cd " + ShellQuoted(folder_.File("team")) + " && " + Environment() + " " +
                        ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(station) +
                        " --archive-sync team.sqlite --both-ways",
                    folder_.File("stderr.txt"));
    EXPECT_EQ(sync.status, 0);
    EXPECT_EQ(sync.err, "");
    EXPECT_EQ(sync.out, "SQLite archive team.sqlite: 0 frames new (0 records), 0 already there; 0 receptions new\n"
                        "SQLite archive " + station + ": 0 frames new (0 records), 0 already there; 0 receptions new\n");

    // A cursor beyond the peer's end (a peer put back from an older copy)
    // starts it again from 0, and says so.
    Sql(station, "UPDATE peer_cursors SET position = 1000000 WHERE direction = 'from'");
    sync = Decode(station, "--archive-sync " + ShellQuoted(team) + " --both-ways");
    ASSERT_EQ(sync.status, 0) << sync.err;
    EXPECT_NE(sync.err.find("ends before where the last sync got to: syncing it from the start"), std::string::npos)
        << sync.err;
    // After starting again the 'from' cursor equals the team's highest reception seq, so cursor
    // positions count reception seqs.
    EXPECT_EQ(Sql(station, "SELECT position FROM peer_cursors WHERE direction = 'from'"),
              Sql(team, "SELECT max(seq) FROM receptions"));
}

}  // namespace
}  // namespace pelorin::test
