/*
 * Runs the built pelorin-decode program as a separate process through the shell and checks its
 * standard output, standard error, exit status and files against the library's own writers applied
 * to the same load (CsvText, TableCsvText, test::LoadFiles). Helpers build the shell command with
 * a cleared locale, an optional shell prefix such as cd, ulimit or timeout, and another binary
 * when a copy is run; synthetic captures and network exports come from the synth frame builders.
 * The cases cover the summary, each output format, locale, reading order, messages and exit codes
 * (1 when a run fails, 2 when arguments are refused before anything is written), same-file checks,
 * temporaries and fsync before rename, packet logs, streaming past the store's capacity and peak
 * memory. Every test works in a TempFolder of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/DecodeOptions.h"
#include "capture/CaptureLoad.h"
#include "output/CsvWriter.h"
#include "output/TableCsvWriter.h"
#include "support/LoadFixture.h"
#include "support/OwnProcess.h"
#include "support/ToolRun.h"
#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

using test::TempFolder;

using test::ToolRun;

// Runs pelorin-decode with the arguments (already quoted), in the C locale
// unless `environment` says otherwise.
// `binary` is the program to run, the one built unless a copy of it.
// `shell` comes before the program in the shell's command (a `cd`, a
// `ulimit`, a `timeout`).
ToolRun RunToolAfter(const TempFolder& folder, const std::string& shell, const std::string& arguments,
                     const std::string& environment = "LC_ALL=C", const std::string& binary = PELORIN_DECODE_BINARY) {
    // env -u drops LC_ALL, LC_NUMERIC and LANG inherited from the caller, so only `environment`
    // decides the locale; the program path is single-quoted here while `arguments` arrive quoted
    // by the caller, and standard error is caught in stderr.txt inside the folder.
    return test::RunShell(shell + " env -u LC_ALL -u LC_NUMERIC -u LANG " + environment + " '" + binary + "' " + arguments,
                          folder.File("stderr.txt"));
}

ToolRun RunTool(const TempFolder& folder, const std::string& arguments, const std::string& environment = "LC_ALL=C",
                const std::string& binary = PELORIN_DECODE_BINARY) {
    // The same run with nothing before the program in the shell command.
    return RunToolAfter(folder, "", arguments, environment, binary);
}

// Single quotes keep spaces, escapes and control characters of a path from the shell; the paths
// passed here hold no single quote, which would end the quoting.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// String-literal concatenation with the samples folder macro, fixed when the tests are built.
const std::string kSample = PELORIN_SAMPLES_DIR "/pelorin-pass.kss";

// The summary line counts frames, telemetry records and time stamps; the second line gives each
// source call sign with its frame count, and nothing goes to standard error.
TEST(DecodeToolTest, PrintsTheSummaryOfTheSample) {
    TempFolder folder;
    const ToolRun run = RunTool(folder, Quoted(kSample));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kSample + ": 87 frames, 40 telemetry records, 40 time stamps\n"
                                 "Source call signs: N0CALL 3; PELOR 40; QL1ABC 4\n");
    EXPECT_EQ(run.err, "");
}

// The CSV file must be byte for byte what CsvText makes of the same capture loaded in process as
// KISS, with '.' as the separator since the run uses the C locale; nothing reaches standard output
// when the CSV goes to a file.
TEST(DecodeToolTest, CsvIsTheBytesOfTheSameLoad) {
    TempFolder folder;
    const std::string csv = folder.File("out.csv");
    const ToolRun run = RunTool(folder, "--csv " + Quoted(csv) + " " + Quoted(kSample));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const auto load = test::LoadFiles({kSample}, "kiss");
    EXPECT_EQ(test::ReadFileBytes(csv), CsvText(load.Store(), '.'));
}

TEST(DecodeToolTest, DecimalSeparatorFollowsTheLocale) {
    TempFolder folder;
    // Each variable alone picks the German locale, and the first data row (found after the CR LF
    // ending the row before it) must use decimal commas; "--csv -" writes the CSV to standard
    // output.
    for (const std::string environment : {"LC_ALL=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8", "LANG=de_DE.UTF-8"}) {
        const ToolRun run = RunTool(folder, "--csv - " + Quoted(kSample), environment);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("\r\n1776767400,00;56254,00;3,00;0,00;0,00;192,00;8,21;"), std::string::npos)
            << environment;
    }
    // LC_ALL overrides LC_NUMERIC, so with LC_ALL=C the same row uses decimal points.
    const ToolRun c = RunTool(folder, "--csv - " + Quoted(kSample), "LC_ALL=C LC_NUMERIC=de_DE.UTF-8");
    EXPECT_NE(c.out.find("\r\n1776767400.00;56254.00;"), std::string::npos);
}

TEST(DecodeToolTest, ReadsCapturesInCaseInsensitiveOrder) {
    TempFolder folder;
    using synth::KissEncode;
    using synth::TelemetryFrame;
    // Each file holds one telemetry frame whose byte 11 carries a marker, so the JSONL line shows
    // which file it came from.
    const auto frame = [](std::uint8_t marker) { return KissEncode(TelemetryFrame().Byte(11, marker).Build()); };
    // A case-sensitive order would read B before a.
    const std::string b = folder.Write("B.kss", frame(2));
    const std::string a = folder.Write("a.kss", frame(1));
    const std::string c = folder.Write("c.kss", frame(3));
    // The files are named in the order c, B, a; the lines must come out a, B, c, line i holding
    // marker i + 1.
    const ToolRun run = RunTool(folder, "--jsonl - " + Quoted(c) + " " + Quoted(b) + " " + Quoted(a));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    // Splits at each '\n'; text after the last line end would be dropped, which an output ending
    // in '\n' never has.
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(run.out.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 3u);
    // No time stamp frame is in these files, so record 1 has an empty timestamp.
    EXPECT_EQ(lines[0].substr(0, 48), R"({"record": 1, "timestamp": "", "values": [0, 0, )");
    for (std::size_t i = 0; i < 3; ++i) {
        // The marker appears among the values, followed by a value that the synthetic frame gives
        // every record alike.
        EXPECT_NE(lines[i].find(", 0, 0, 0, " + std::to_string(i + 1) + ", 9.773327188, "), std::string::npos)
            << lines[i];
    }
}

TEST(DecodeToolTest, TlmOfAChosenRecordAndItsLimits) {
    TempFolder folder;
    // --record 40 picks the last of the sample's 40 records for the TLM page, written to standard
    // output by "--tlm -"; the first 63 characters are its header line with CR LF.
    const ToolRun run = RunTool(folder, "--tlm - --record 40 " + Quoted(kSample));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 63), "Pelorin Telemetry Decoder                           by N0CALL\r\n");
    EXPECT_NE(run.out.find("OBC Time                                  1776767790"), std::string::npos);
    // Record 41 is past the load's end: exit 1 with a message that names how many records there
    // are.
    const ToolRun beyond = RunTool(folder, "--tlm - --record 41 " + Quoted(kSample));
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err, "pelorin-decode: record 41 does not exist; the load holds 40 records\n");
}

TEST(DecodeToolTest, UnreadableFileIsToldAndTheOthersAreRead) {
    TempFolder folder;
    const std::string missing = folder.File("gone.kss");
    // The missing file is told on standard error and in the summary, the sample after it is still
    // read, and the run exits 1.
    const ToolRun run = RunTool(folder, Quoted(missing) + " " + Quoted(kSample));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pelorin-decode: " + missing + ": No such file or directory\n");
    EXPECT_NE(run.out.find("40 telemetry records"), std::string::npos);
    EXPECT_NE(run.out.find(missing + ": could not be read: No such file or directory"), std::string::npos);
}

TEST(DecodeToolTest, TextOfNoKnownFormatIsToldAndFails) {
    TempFolder folder;
    // A text file with a header of no known format is refused with its own message while the
    // sample is still read and summarized; the run exits 1.
    const std::string notes = folder.Write("notes.csv", "timestamp;frame\n2026-04-21 10:30:00;A2A2\n");
    const ToolRun run = RunTool(folder, Quoted(notes) + " " + Quoted(kSample));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pelorin-decode: " + notes + ": looks like text but matches no known format\n");
    EXPECT_NE(run.out.find(kSample + ": 87 frames, 40 telemetry records"), std::string::npos) << run.out;
}

TEST(DecodeToolTest, UnwritableOutputFails) {
    TempFolder folder;
    // An output in a folder that does not exist fails the run with the path and the system's
    // reason.
    const ToolRun run = RunTool(folder, "--csv " + Quoted(folder.File("no/such/dir.csv")) + " " + Quoted(kSample));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no/such/dir.csv: No such file or directory"), std::string::npos);
}

// A file name's control characters never reach the terminal raw, in what
// the tool tells of an input or an output.
TEST(DecodeToolTest, ControlCharactersOfFileNamesAreToldEscaped) {
    TempFolder folder;
    // The name holds an escape sequence and a carriage return; the three cases tell it as a
    // missing input, as an output name, and through an output in a missing folder.
    const std::string name = folder.File("no\x1b[2Jsuch\rfile.kss");
    for (const std::string& arguments : {Quoted(name), "--csv " + Quoted(folder.File("out\x1b.csv")) + " " + Quoted(name),
                                         "--csv " + Quoted(folder.File("gone/\x1b.csv")) + " " + Quoted(kSample)}) {
        const ToolRun run = RunTool(folder, arguments);
        // Each case fails, and standard error must hold neither a raw ESC nor a raw CR but the
        // escaped form \x1b.
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\\x1b"), std::string::npos) << run.err;
    }
}

TEST(DecodeToolTest, WritesAPacketLogOnlyWhenNamed) {
    TempFolder folder;
    const std::string log = folder.File("packet.txt");
    // Without --packet-log no log file appears; with it the log holds one entry per telemetry
    // frame.
    EXPECT_EQ(RunTool(folder, Quoted(kSample)).status, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.File("packet.txt")));
    EXPECT_EQ(RunTool(folder, "--packet-log " + Quoted(log) + " " + Quoted(kSample)).status, 0);
    // 40 entries of a 111-byte frame between two FENDs and CR LF.
    EXPECT_EQ(test::ReadFileBytes(log).size(), 40u * (111 + 4));
}

// A copy of the tool in `folder`/program, run with its home and data folder in
// `folder`. Whether a folder is writable is the core's rule's to tell (see
// DefaultPacketLogPathTest); the installed tool is run by tools/package-test.sh.
class DefaultPacketLogTest : public testing::Test {
protected:
    // The built binary is copied into folder/program so that a log written beside the program
    // lands in the temporary folder.
    void SetUp() override {
        std::filesystem::create_directories(folder_.File("program"));
        std::filesystem::copy_file(PELORIN_DECODE_BINARY, program_);
    }
    // HOME and XDG_DATA_HOME point into the temporary folder, so a fall-back to the user's data
    // folder is seen there.
    ToolRun Run(const std::string& arguments) const {
        const std::string environment =
            "LC_ALL=C HOME=" + Quoted(folder_.File("home")) + " XDG_DATA_HOME=" + Quoted(folder_.File("data"));
        return RunTool(folder_, arguments, environment, program_);
    }

    TempFolder folder_;
    // Initialized after folder_, as members are made in declaration order; folder_ must stay
    // declared first.
    const std::string program_ = folder_.File("program/pelorin-decode");
};

// Two runs with the default log: the file grows by one run's entries each time, so each run
// appends, and while the program's folder is writable neither the data nor the home folder is
// made.
TEST_F(DefaultPacketLogTest, APortableCopyLogsBesideItselfRunAfterRun) {
    const std::string log = folder_.File("program/packet.txt");
    for (const std::size_t runs : {1u, 2u}) {
        const ToolRun run = Run("--packet-log-default " + Quoted(kSample));
        EXPECT_EQ(run.status, 0) << run.err;
        // 40 entries of a 111-byte frame between two FENDs and CR LF, appended each run.
        EXPECT_EQ(test::ReadFileBytes(log).size(), runs * 40u * (111 + 4));
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.File("data")));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("home")));
}

// Converting files needs nothing but the program; live decoding (and
// drawing charts) needs its Qt module, a team's archive its PostgreSQL
// module, and a copy of the program without them says so.
TEST_F(DefaultPacketLogTest, AProgramWithoutItsModulesConvertsButCannotListenNorOpenATeamArchive) {
    // Conversion needs no module and succeeds in the copy, which has no module beside it.
    const ToolRun converted = Run("--csv " + Quoted(folder_.File("out.csv")) + " " + Quoted(kSample));
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(std::filesystem::exists(folder_.File("out.csv")));
    // --listen needs the Qt module: exit 1, naming the module and where it was looked for.
    const ToolRun listened = Run("--listen 127.0.0.1:9");
    EXPECT_EQ(listened.status, 1);
    EXPECT_NE(listened.err.find("--listen: pelorin-decode-qt.so is neither beside the program nor in"),
              std::string::npos)
        << listened.err;
    // The PostgreSQL back end is a module too: a team's archive needs it.
    const ToolRun team = Run("--archive 'postgresql:///pelorin?host=/nowhere' --passes");
    EXPECT_EQ(team.status, 1);
    EXPECT_NE(team.err.find("Cannot open a PostgreSQL archive: pelorin-archive-postgres.so is neither beside the "
                            "program nor in"),
              std::string::npos)
        << team.err;
}

TEST_F(DefaultPacketLogTest, AnInstalledCopyLogsInTheUsersDataFolderMadeForIt) {
    // Root may write into any folder, so the fall-back would never be taken.
    if (::geteuid() == 0) GTEST_SKIP() << "every folder is writable to root; tools/package-test.sh runs this as a user";
    // Write permission is taken from the program's folder so the default log cannot be made beside
    // the copy.
    std::filesystem::permissions(folder_.File("program"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const ToolRun run = Run("--packet-log-default " + Quoted(kSample));
    // Given back right after the run, before any check, so the temporary folder is writable again
    // whatever the checks find.
    std::filesystem::permissions(folder_.File("program"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(run.status, 0) << run.err;
    // The log goes to pelorin-telemetry/packet.txt under XDG_DATA_HOME, and nothing is written
    // beside the program.
    EXPECT_EQ(test::ReadFileBytes(folder_.File("data/pelorin-telemetry/packet.txt")).size(), 40u * (111 + 4));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("program/packet.txt")));
}

TEST_F(DefaultPacketLogTest, TheDefaultLogIsNeverAnInput) {
    // The capture lies exactly where the default log would go; the run is refused with exit 2 and
    // the capture keeps its bytes.
    const std::string capture = folder_.Write("program/packet.txt", test::ReadFileBytes(kSample));
    const ToolRun run = Run("--packet-log-default " + Quoted(capture));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("output " + capture + " is the input " + capture), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFileBytes(capture), test::ReadFileBytes(kSample));
}

TEST(DecodeToolTest, AnOutputThatIsAnInputOrAnotherOutputIsRefusedBeforeAnythingHappens) {
    TempFolder folder;
    // A copy of the sample as the capture, a second copy as another input, and x.csv as a symbolic
    // link to the capture.
    const std::string capture = folder.Write("cap.kss", test::ReadFileBytes(kSample));
    const std::string other = folder.File("other.kss");
    std::filesystem::copy_file(kSample, other);
    std::filesystem::create_symlink(capture, folder.File("x.csv"));
    const std::string log = folder.File("packet.txt");
    struct Case {
        std::string arguments;
        std::string message;
    };
    // Cases: an output named as the input, an output that is a link to the input, the packet log
    // as the input, a TLM output named as a later input, and two outputs under one name.
    const Case cases[] = {
        {"--csv " + Quoted(capture) + " " + Quoted(capture), "output " + capture + " is the input " + capture},
        {"--csv " + Quoted(folder.File("x.csv")) + " " + Quoted(capture),
         "output " + folder.File("x.csv") + " is the input " + capture},
        {"--packet-log " + Quoted(capture) + " " + Quoted(capture), "output " + capture + " is the input " + capture},
        {"--packet-log " + Quoted(log) + " --tlm " + Quoted(other) + " " + Quoted(capture) + " " + Quoted(other),
         "output " + other + " is the input " + other},
        {"--jsonl " + Quoted(folder.File("f")) + " --tlm " + Quoted(folder.File("f")) + " " + Quoted(capture),
         "outputs " + folder.File("f") + " and " + folder.File("f") + " are the same file"},
    };
    // Each case must exit 2 before anything is written: no standard output, both inputs unchanged,
    // and neither the packet log nor f created.
    for (const Case& c : cases) {
        const ToolRun run = RunTool(folder, c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(test::ReadFileBytes(capture), test::ReadFileBytes(kSample)) << c.arguments;
        EXPECT_EQ(test::ReadFileBytes(other), test::ReadFileBytes(kSample)) << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(log)) << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(folder.File("f"))) << c.arguments;
    }
}

TEST(DecodeToolTest, AFailedStandardOutputIsToldAndFails) {
    TempFolder folder;
    struct Case {
        std::string arguments;
        std::string message;
    };
    // Writes to /dev/full fail as on a full disk; ">&-" closes standard output so writes to it
    // fail with a bad file descriptor; every case exits 1 with exactly one message.
    const Case cases[] = {
        {Quoted(kSample) + " >/dev/full", "pelorin-decode: standard output: disk full\n"},
        {"--csv - " + Quoted(kSample) + " >/dev/full", "pelorin-decode: standard output: disk full\n"},
        {"--csv - --jsonl - " + Quoted(kSample) + " >/dev/full", "pelorin-decode: standard output: disk full\n"},
        {Quoted(kSample) + " >&-", "pelorin-decode: standard output: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(folder, c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.err, c.message) << c.arguments;
    }
}

// A character device, a FIFO and a folder are each refused with their kind named and exit 1, while
// the sample given after them is still read.
TEST(DecodeToolTest, OnlyRegularFilesAreReadAndTheOthersStillAre) {
    TempFolder folder;
    const std::string fifo = folder.File("pipe.kss");
    // The FIFO is made with mode 0600 and no process ever writes to it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [input, kind] : {std::pair{std::string("/dev/zero"), "a character device"},
                                      std::pair{fifo, "a FIFO"}, std::pair{folder.Path().string(), "a folder"}}) {
        const ToolRun run = RunTool(folder, Quoted(input) + " " + Quoted(kSample));
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_EQ(run.err, "pelorin-decode: " + input + ": not a regular file but " + kind + "\n");
        EXPECT_NE(run.out.find(kSample + ": 87 frames, 40 telemetry records"), std::string::npos) << run.out;
    }
}

TEST(DecodeToolTest, APacketLogThatCannotBeWrittenFailsTheRun) {
    TempFolder folder;
    // A link named as the packet log points at a file that must stay as it is; a log in a missing
    // folder is the second case.
    const std::string target = folder.Write("precious.txt", std::string("keep me"));
    const std::string link = folder.File("packet.txt");
    std::filesystem::create_symlink(target, link);
    const std::string missing = folder.File("no/such/packet.txt");
    struct Case {
        std::string log;
        std::string reason;
    };
    // Both cases exit 1, give the reason on standard error, and the summary says the log was not
    // written for the 40 frames; the link's target keeps its text.
    for (const Case& c : {Case{link, "a symbolic link, not a regular file"}, Case{missing, "No such file or directory"}}) {
        const ToolRun run = RunTool(folder, "--packet-log " + Quoted(c.log) + " " + Quoted(kSample));
        EXPECT_EQ(run.status, 1) << c.log;
        EXPECT_EQ(run.err, "pelorin-decode: packet log " + c.log + ": " + c.reason + "\n");
        EXPECT_NE(run.out.find("Packet log not written for 40 frames: " + c.log + ": " + c.reason), std::string::npos)
            << run.out;
    }
    EXPECT_EQ(test::ReadFileBytes(target), "keep me");
}

TEST(DecodeToolTest, ZeroCountsAreSpelledOut) {
    TempFolder folder;
    // A single frame from another station gives no telemetry record: zero counts are spelled out
    // and one frame takes the singular.
    const std::string foreign =
        folder.Write("foreign.kss", synth::KissEncode(synth::TelemetryFrame().Build("QL1ABC")));
    const ToolRun run = RunTool(folder, Quoted(foreign));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, foreign + ": 1 frame, 0 telemetry records, 0 time stamps\nSource call signs: QL1ABC 1\n");
}

// The hex of a frame after its command byte, as a network export writes it.
std::string ExportHex(const synth::Bytes& frame) {
    // Starts at index 1, so the command byte is not written; HexByte gives each later byte's hex.
    std::string hex;
    for (std::size_t i = 1; i < frame.size(); ++i) hex += HexByte(frame[i]);
    return hex;
}

TEST(DecodeToolTest, ReadsASatnogsExportBesideACaptureByContent) {
    TempFolder folder;
    // The same telemetry frame in every line of the export.
    const std::string one = ExportHex(synth::TelemetryFrame().Byte(11, 1).Build());
    // Fields are separated by '|': time, frame hex, an empty field, station; the second line
    // repeats the first frame, and the 'Z' ending the third line's hex makes that line malformed.
    const std::string export_ = folder.Write("network.csv", "2026-04-21 10:40:00|" + one + "||Station_7-JN58\n" +
                                                                  "2026-04-21 10:39:00|" + one + "||Station_8\n" +
                                                                  "2026-04-21 10:41:00|" + one + "Z||Station_8\n");
    // In the same folder, so the order of reading does not depend on where the sources are.
    const std::string capture = folder.Write("pass.kss", test::ReadFileBytes(kSample));
    // The export, named .csv, is recognized by its content; it is summarized before pass.kss, as
    // network.csv comes first in the case-insensitive order.
    const ToolRun run = RunTool(folder, Quoted(capture) + " " + Quoted(export_));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, export_ + ": 3 frames, 1 telemetry record, 1 time stamp\n"
                                 "  passed over: 1 duplicate frame, 1 malformed line (3)\n" +
                           capture + ": 87 frames, 40 telemetry records, 40 time stamps\n"
                                     "Source call signs: N0CALL 3; PELOR 41; QL1ABC 4\n");
    // Named a server log, a file is read as one whatever it looks like.
    const ToolRun asLog = RunTool(folder, "--server-log " + Quoted(export_));
    // Read as a server log the same lines give 3 frames, no telemetry record and 3 time stamps.
    EXPECT_NE(asLog.out.find(export_ + ": 3 frames, 0 telemetry records, 3 time stamps\n"), std::string::npos)
        << asLog.out;
}

TEST(DecodeToolTest, TableIsTheTextOfTheSameLoadWhateverTheLocale) {
    TempFolder folder;
    const auto load = test::LoadFiles({kSample}, "kiss");
    // The table under a German locale must equal TableCsvText, so the locale does not change the
    // table; the row checked is record 20 in full.
    const ToolRun run = RunTool(folder, "--table - " + Quoted(kSample), "LC_ALL=de_DE.UTF-8");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, TableCsvText(load.Store()));
    EXPECT_NE(run.out.find("\n20,2026-04-21T10:33:10Z,pelorin-pass.kss,1776767590,56273,3,DETUMB,DETUMB,195,7.8"),
              std::string::npos);
}

TEST(DecodeToolTest, ChannelsAndATimeRangeChooseWhatTheOutputsHold) {
    TempFolder folder;
    // The sample's records are 10 s apart from 10:30:00: 10:31:00 is record 7.
    const ToolRun run = RunTool(folder, "--table - --jsonl " + Quoted(folder.File("out.jsonl")) +
                                            " --csv " + Quoted(folder.File("out.csv")) +
                                            " --channels '6,OBC Time,3-4' --from 2026-04-21T10:31:00Z"
                                            " --to='2026-04-21 10:32:00' " + Quoted(kSample));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(run.out.substr(start, end - start));
    }
    // A header row and records 7 to 13, as both ends of the time range are included.
    ASSERT_EQ(lines.size(), 8u);
    // Columns follow the order of --channels (6, then OBC Time, then 3 and 4) after record, time
    // and source.
    EXPECT_EQ(lines[0], "record,time_utc,source,Battery 1 Volt [V],OBC Time,Status ADCS,Op Mode");
    EXPECT_EQ(lines[1].substr(0, 41), "7,2026-04-21T10:31:00Z,pelorin-pass.kss,8");
    EXPECT_TRUE(lines[7].starts_with("13,2026-04-21T10:32:00Z,")) << lines[7];
    const std::string jsonl = test::ReadFileBytes(folder.File("out.jsonl"));
    // The JSONL holds the same 7 records, the first one being record 7.
    EXPECT_EQ(std::count(jsonl.begin(), jsonl.end(), '\n'), 7);
    EXPECT_TRUE(jsonl.starts_with(R"({"record": 7, "timestamp": "2026-04-21 10:31:00", "values": [8.)")) << jsonl;
    const std::string csv = test::ReadFileBytes(folder.File("out.csv"));
    // The CSV starts with the unit row, where only channel 6 has a unit.
    EXPECT_TRUE(csv.starts_with("V;;;;\r\n")) << csv.substr(0, 40);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 8);
}

TEST(DecodeToolTest, StreamedOutputsKnowNoStoreLimitAndMatchTheStoreBelowIt) {
    TempFolder folder;
    // 12000 frames of an export, newest first, each uploaded twice.
    std::string text;
    // Frames are written newest first; the U32 at payload offset 0 holds the frame number, and the
    // stamps lie 10 s apart.
    for (int frame = 11999; frame >= 0; --frame) {
        const std::string hex = ExportHex(synth::TelemetryFrame().U32(0, static_cast<std::uint32_t>(frame)).Build());
        const std::string stamp = FormatUtcDateTime(1776767400 + 10 * frame);
        // Every frame is uploaded by station B and then by station A, so the second of each pair
        // is a duplicate.
        text += stamp + "|" + hex + "||B\n" + stamp + "|" + hex + "||A\n";
    }
    const std::string export_ = folder.Write("year.csv", text);
    const std::string jsonl = folder.File("year.jsonl");
    const ToolRun run = RunTool(folder, "--stream --table - --jsonl " + Quoted(jsonl) + " " + Quoted(export_));
    ASSERT_EQ(run.status, 0) << run.err;
    // With --stream all 12000 records are loaded and the 12000 second uploads are told as
    // duplicates.
    EXPECT_EQ(run.err, "pelorin-decode: 12000 records loaded from 1 file; passed over: 12000 duplicate frames\n");
    const std::string lines = test::ReadFileBytes(jsonl);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 12000);
    // The table holds its header row and one row per record: 12001 line ends.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 12001);
    // Records 1, 10000, 10001 and 12000 lie on both sides of the store's capacity.
    for (const int record : {1, 10000, 10001, 12000}) {
        const std::string stamp = FormatUtcDateTime(1776767400 + 10 * (record - 1));
        // A table row gives the stamp with T and Z, the sources "B; A" and then the frame number:
        // record n holds frame n - 1, so records come oldest first although the file lists newest
        // first.
        EXPECT_NE(run.out.find("\n" + std::to_string(record) + "," + stamp.substr(0, 10) + "T" + stamp.substr(11) +
                               "Z,B; A," + std::to_string(record - 1) + ","),
                  std::string::npos)
            << record;
        EXPECT_NE(lines.find("{\"record\": " + std::to_string(record) + ", \"timestamp\": \"" + stamp + "\""),
                  std::string::npos)
            << record;
    }
    // Without --stream the store holds 10000, as the window's does.
    const ToolRun stored = RunTool(folder, "--jsonl - " + Quoted(export_));
    // Without --stream only the store's 10000 records are written, and they are the streamed
    // file's first lines byte for byte.
    EXPECT_EQ(std::count(stored.out.begin(), stored.out.end(), '\n'), 10000);
    EXPECT_EQ(stored.out, lines.substr(0, stored.out.size()));
    // The 2000 frames that found the store full are told on standard error.
    EXPECT_NE(stored.err.find("2000 telemetry frames after the store was full"), std::string::npos) << stored.err;
    // A capture streams the very records the store holds.
    const ToolRun kissStored = RunTool(folder, "--jsonl - --table " + Quoted(folder.File("t1.csv")) + " " + Quoted(kSample));
    const ToolRun kissStreamed =
        RunTool(folder, "--stream --jsonl - --table " + Quoted(folder.File("t2.csv")) + " " + Quoted(kSample));
    EXPECT_EQ(kissStreamed.out, kissStored.out);
    EXPECT_EQ(test::ReadFileBytes(folder.File("t2.csv")), test::ReadFileBytes(folder.File("t1.csv")));
}

// A capture of the given number of telemetry frames, each with its own values.
std::string WriteTelemetryFrames(const TempFolder& folder, const std::string& name, int frames) {
    // The U16 at payload offset 0 is the frame's index, so every record has values of its own.
    synth::Bytes capture;
    for (int i = 0; i < frames; ++i) {
        synth::AppendKiss(capture, synth::TelemetryFrame().U16(0, static_cast<std::uint16_t>(i)).Build());
    }
    return folder.Write(name, capture);
}

TEST(DecodeToolTest, FramesBeyondTheStoreCostTheToolNoMemory) {
    TempFolder folder;
    // 10000 frames fill the store; 60000 more are only read and counted.
    const std::string full = WriteTelemetryFrames(folder, "full.kss", RecordStore::kCapacity);
    const std::string more = WriteTelemetryFrames(folder, "more.kss", RecordStore::kCapacity + 60000);
    // RunInOwnProcess reports each run's exit status and peak memory; it returns nothing when it
    // could not run the program, hence the assert.
    const auto fullRun = test::RunInOwnProcess(PELORIN_DECODE_BINARY, {"--csv", folder.File("full.csv"), full});
    const auto moreRun = test::RunInOwnProcess(PELORIN_DECODE_BINARY, {"--csv", folder.File("more.csv"), more});
    ASSERT_TRUE(fullRun && moreRun);
    // Frames after the store is full are told on standard error; the run succeeds.
    EXPECT_EQ(fullRun->exitStatus, 0);
    EXPECT_EQ(moreRun->exitStatus, 0);
    // The CSV holds only the store's records, so both files hold the same bytes.
    EXPECT_EQ(test::ReadFileBytes(folder.File("full.csv")), test::ReadFileBytes(folder.File("more.csv")));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer keeps freed memory in quarantine
    // The tool shows no dump: the 60000 frames' hex lines (20 MB) are not kept.
    EXPECT_LT(moreRun->peakMemoryKiB - fullRun->peakMemoryKiB, 2048)
        << fullRun->peakMemoryKiB << " KiB for 10000 frames, " << moreRun->peakMemoryKiB << " KiB for 70000";
#endif
}

TEST(DecodeToolTest, AStreamThatCannotBeWrittenFails) {
    TempFolder folder;
    // A stream to a file in a missing folder fails with the system's reason; a stream to /dev/full
    // fails as a full disk.
    const ToolRun missing = RunTool(folder, "--stream --table " + Quoted(folder.File("no/such.csv")) + " " + Quoted(kSample));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "pelorin-decode: " + folder.File("no/such.csv") + ": No such file or directory\n");
    const ToolRun full = RunTool(folder, "--stream --jsonl - " + Quoted(kSample) + " >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "pelorin-decode: standard output: disk full\n");
}

// True when `text` holds `word` ended by a space, a quote or a line end,
// not as the start of a longer option.
bool NamesWord(const std::string& text, const std::string& word) {
    // Each search starts one past the last match, so every place the word occurs is tried; a match
    // counts only if followed by the text's end, a space, a double quote or a line end, so "--tlm"
    // is found in "--tlm\n" but not in "--tlmx ".
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if (end == text.size() || text[end] == ' ' || text[end] == '"' || text[end] == '\n') return true;
    }
    return false;
}

TEST(DecodeToolTest, HelpManPageAndCompletionNameEveryOptionAndVersionTellsTheBuild) {
    TempFolder folder;
    const ToolRun help = RunTool(folder, "--help");
    EXPECT_EQ(help.status, 0);
    const std::string manPage = test::ReadFileBytes(PELORIN_SOURCE_DIR "/docs/man/pelorin-decode.1");
    const std::string completion = test::ReadFileBytes(PELORIN_SOURCE_DIR "/tools/completion/pelorin-decode");
    // The parser's own list, so that an option added to it is documented.
    ASSERT_GE(DecodeOptionNames().size(), 33u);
    for (const DecodeOptionName& known : DecodeOptionNames()) {
        const std::string option(known.name);
        // Known to the parser: never refused as unknown.
        std::vector<std::string_view> arguments{known.name};
        if (known.takesValue) arguments.push_back("1");
        EXPECT_EQ(ParseDecodeOptions(arguments).error.find("unknown option"), std::string::npos) << option;
        EXPECT_TRUE(NamesWord(completion, option)) << option << " is not completed";
        // The help lists each option on a line of its own, indented by two spaces and followed by
        // a space.
        EXPECT_NE(help.out.find("\n  " + option + " "), std::string::npos) << option;
        std::string inRoff;
        // roff writes '-' as "\-", so the option is spelled that way before the man page is
        // searched.
        for (const char c : option) inRoff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manPage.find(inRoff), std::string::npos) << option << " is not in the man page";
        // Each option is a paragraph of its own, not words of the one before.
        bool hasParagraph = false;
        // An option's paragraph starts with .TP and then .B, .BI or .BR, or with .TQ and .BI for a
        // second tag; NamesWord makes sure the option ends right there.
        for (const std::string start : {"\n.TP\n.B ", "\n.TP\n.BI ", "\n.TP\n.BR ", "\n.TQ\n.BI "}) {
            hasParagraph |= NamesWord(manPage, start + inRoff);
        }
        EXPECT_TRUE(hasParagraph) << option << " has no paragraph of its own in the man page";
    }
    EXPECT_NE(help.out.find("Exit status: 0 "), std::string::npos);
    const std::vector<std::string_view> misspelt{"--archve"};
    // A misspelt option is refused with exactly this message.
    EXPECT_EQ(ParseDecodeOptions(misspelt).error, "unknown option --archve");
    const ToolRun version = RunTool(folder, "--version");
    EXPECT_EQ(version.status, 0);
    // rfind with start 0 matches only at position 0, so this checks that the output begins with
    // the name, version and build.
    EXPECT_EQ(version.out.rfind("pelorin-decode 0.2.0 (build ", 0), 0u) << version.out;
}

// The hidden names in a folder: temporaries an output left behind.
std::vector<std::string> HiddenNames(const std::string& folder) {
    // Names beginning with '.', which is how the output temporaries seen in the fsync test start.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) names.push_back(name);
    }
    return names;
}

// Counts '\n', so a last line without a line end is not counted.
std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Two rounds: outputs made from the store (CSV, table, JSONL), then streamed ones (table and
// JSONL, the only ones --stream writes); the packet log is named in both.
TEST(DecodeToolTest, AMissingCaptureWritesNothingUnlessAskedToKeepGoing) {
    TempFolder folder;
    const std::string capture = folder.Write("pass.kss", test::ReadFileBytes(kSample));
    const std::string missing = folder.File("nosuch.kss");
    const std::string csv = folder.File("keep.csv");
    const std::string table = folder.File("keep.table");
    const std::string jsonl = folder.File("keep.jsonl");
    const std::string log = folder.File("packet.txt");
    const auto load = test::LoadFiles({capture}, "kiss");
    struct Case {
        bool stream;
        std::string outputs;
    };
    for (const Case& options :
         {Case{false, "--csv " + Quoted(csv) + " --table " + Quoted(table) + " --jsonl " + Quoted(jsonl)},
          Case{true, "--stream --table " + Quoted(table) + " --jsonl " + Quoted(jsonl)}}) {
        const std::string& outputs = options.outputs;
        // Every round starts from the same old outputs and no packet log, since the kept-going run
        // of the round before replaced them.
        for (const std::string name : {"keep.csv", "keep.table", "keep.jsonl"}) folder.Write(name, "a good old output");
        std::filesystem::remove(log);
        const std::string arguments =
            outputs + " --packet-log " + Quoted(log) + " " + Quoted(capture) + " " + Quoted(missing);
        // The readable capture comes first and the missing one after it.
        const ToolRun run = RunTool(folder, arguments);
        // Without --keep-going the run exits 1, says why no output was written, leaves every old
        // output, makes no log and leaves no temporary.
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_EQ(run.err, "pelorin-decode: " + missing + ": No such file or directory\n"
                           "pelorin-decode: no output written: a capture could not be read (--keep-going writes "
                           "what the others hold)\n")
            << arguments;
        for (const std::string& path : {csv, table, jsonl}) {
            EXPECT_EQ(test::ReadFileBytes(path), "a good old output") << path << " after " << arguments;
        }
        EXPECT_FALSE(std::filesystem::exists(log)) << arguments;
        EXPECT_EQ(HiddenNames(folder.Path().string()), std::vector<std::string>{}) << arguments;

        // With --keep-going the run still exits 1 but writes what the readable capture holds: the
        // table as TableCsvText makes it, 40 JSONL lines and 40 log entries.
        const ToolRun kept = RunTool(folder, "--keep-going " + arguments);
        EXPECT_EQ(kept.status, 1) << arguments;
        EXPECT_EQ(kept.err, "pelorin-decode: " + missing + ": No such file or directory\n") << arguments;
        EXPECT_EQ(test::ReadFileBytes(table), TableCsvText(load.Store())) << arguments;
        EXPECT_EQ(LineCount(test::ReadFileBytes(jsonl)), 40u) << arguments;
        EXPECT_EQ(test::ReadFileBytes(log).size(), 40u * (111 + 4)) << arguments;
        // Only the stored round names a CSV.
        if (!options.stream) {
            EXPECT_TRUE(test::ReadFileBytes(csv) == CsvText(load.Store(), '.'));
        }
    }
}

TEST(DecodeToolTest, AStreamKeepsTheOldFileUntilItIsWrittenWhole) {
    TempFolder folder;
    const std::string table = folder.Write("year.table", "the table of last year");
    // A file size limit of 8 blocks of 512 bytes fails the write beyond, as a full disk does.
    const ToolRun full =
        RunToolAfter(folder, "trap '' XFSZ; ulimit -f 8;", "--stream --table " + Quoted(table) + " " + Quoted(kSample));
    // The failed stream exits 1, the old table keeps its text and no temporary is left.
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "pelorin-decode: " + table + ": File too large\n");
    EXPECT_EQ(test::ReadFileBytes(table), "the table of last year");
    EXPECT_EQ(HiddenNames(folder.Path().string()), std::vector<std::string>{});

    // Without the limit the stream replaces the table with the text of the whole load, again
    // leaving no temporary.
    const ToolRun whole = RunTool(folder, "--stream --table " + Quoted(table) + " " + Quoted(kSample));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(test::ReadFileBytes(table), TableCsvText(test::LoadFiles({kSample}, "kiss").Store()));
    EXPECT_EQ(HiddenNames(folder.Path().string()), std::vector<std::string>{});
}

TEST(DecodeToolTest, OneFileUnderTwoSpellingsOrAsStandardOutputIsRefused) {
    TempFolder folder;
    // Cases run from `work`: timeout 10 ends a --listen run that got past the check instead of
    // letting it wait for the TNC.
    const std::string capture = folder.Write("cap.kss", test::ReadFileBytes(kSample));
    const std::string work = folder.File("work");
    std::filesystem::create_directories(work + "/sub");
    struct Case {
        std::string arguments;
        std::string message;
    };
    // From the folder `work`, where none of the outputs exists yet; a TNC
    // that is never reached, since the run must end before it tries.
    const Case cases[] = {
        {"--csv o.csv --table ./o.csv", "outputs o.csv and ./o.csv are the same file"},
        {"--csv o.csv --table sub/../o.csv", "outputs o.csv and sub/../o.csv are the same file"},
        {"--csv o.csv --jsonl " + Quoted(work + "/o.csv"), "outputs o.csv and " + work + "/o.csv are the same file"},
        {"--packet-log pl.csv --csv ./pl.csv", "outputs ./pl.csv and pl.csv are the same file"},
        {"--csv o.csv " + Quoted(capture) + " > o.csv", "outputs o.csv and standard output are the same file"},
        {"--listen localhost:1 --record-to X --jsonl X", "outputs X and X are the same file"},
        {"--listen localhost:1 --record-to X --packet-log ./X", "outputs ./X and X are the same file"},
        {"--listen localhost:1 --record-to X --jsonl - > X", "outputs standard output and X are the same file"},
    };
    for (const Case& c : cases) {
        // A --listen case takes no capture; every other case gets the capture appended.
        const std::string arguments = c.arguments.find("--listen") == 0 ? c.arguments : c.arguments + " " + Quoted(capture);
        const ToolRun run = RunToolAfter(folder, "cd " + Quoted(work) + " && timeout 10", arguments);
        // Each case is refused with exit 2 and the message as the first line of standard error,
        // whichever spelling names the file: ./, sub/.., an absolute path or the shell's
        // redirection of standard output.
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "pelorin-decode: " + c.message) << arguments;
        for (const std::string name : {"o.csv", "pl.csv", "X"}) {
            const std::string path = work + "/" + name;
            // A redirection makes its file empty before the program runs.
            EXPECT_TRUE(!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0) << arguments;
            std::filesystem::remove(path);
        }
    }
}

TEST(DecodeToolTest, RelativeOutputsAreWrittenWhereTheyNameFromAnyFolder) {
    TempFolder folder;
    const std::string capture = folder.Write("cap.kss", test::ReadFileBytes(kSample));
    const std::string work = folder.File("work");
    const std::string elsewhere = folder.File("elsewhere");
    std::filesystem::create_directories(work + "/out");
    std::filesystem::create_directories(elsewhere);
    const auto load = test::LoadFiles({capture}, "kiss");
    // Run from `elsewhere`, outputs and input named through .. must land in `work` and `work/out`
    // as if named from the start.
    const ToolRun run = RunToolAfter(folder, "cd " + Quoted(elsewhere) + " &&",
                                     "--csv ../work/out/../o.csv --table ../work/out/t.csv ../cap.kss");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFileBytes(work + "/o.csv"), CsvText(load.Store(), '.'));
    EXPECT_EQ(test::ReadFileBytes(work + "/out/t.csv"), TableCsvText(load.Store()));
    const ToolRun streamed =
        RunToolAfter(folder, "cd " + Quoted(elsewhere) + " &&", "--stream --table ../work/out/../s.csv ../cap.kss");
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(test::ReadFileBytes(work + "/s.csv"), TableCsvText(load.Store()));
    // No temporary is left in any of the three folders.
    for (const std::string& place : {work, work + "/out", elsewhere}) {
        EXPECT_EQ(HiddenNames(place), std::vector<std::string>{}) << place;
    }
    // An iterator distance of 0 means `elsewhere` holds nothing at all.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 0);
}

TEST(DecodeToolTest, AReadOnlyOutputIsNotReplacedEvenForRoot) {
    TempFolder folder;
    const std::string locked = folder.Write("locked.csv", "not to be replaced");
    ::chmod(locked.c_str(), 0444);
    for (const std::string option : {"--csv", "--stream --table"}) {
        const ToolRun run = RunTool(folder, option + " " + Quoted(locked) + " " + Quoted(kSample));
        EXPECT_EQ(run.status, 1) << option;
        // Each run exits 1 with the EACCES text, the file keeps its text and no temporary is left.
        EXPECT_EQ(run.err, "pelorin-decode: " + locked + ": Permission denied\n") << option;
        EXPECT_EQ(test::ReadFileBytes(locked), "not to be replaced") << option;
        EXPECT_EQ(HiddenNames(folder.Path().string()), std::vector<std::string>{}) << option;
    }
}

// The lines of the preloaded shim's log.
std::vector<std::string> Lines(const std::string& text) {
    // Same splitting as the loops above: each line without its '\n'.
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The environment that preloads the shim; a sanitized build lets it come first.
std::string WithShim(const std::string& log, const std::string& failClose = "") {
    // The shim is preloaded into the tool; PELORIN_SHIM_LOG names the file where it logs calls,
    // and PELORIN_SHIM_FAIL_CLOSE names a path part whose close is to fail (empty names none).
    return "LC_ALL=C ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD='" PELORIN_FILE_CALL_SHIM
           "' PELORIN_SHIM_LOG=" + Quoted(log) + " PELORIN_SHIM_FAIL_CLOSE=" + Quoted(failClose);
}

TEST(DecodeToolTest, AnOutputReachesTheDiskBeforeItIsRenamedAndAFailedCloseFails) {
    TempFolder folder;
    // The target is named by its canonical path and matched against the shim's log in that same
    // form.
    const std::string realFolder = std::filesystem::canonical(folder.Path()).string();
    const std::string target = realFolder + "/out.csv";
    // Temporaries of out.csv start with this prefix in the same folder as the target.
    const std::string temporaryStart = realFolder + "/.pelorin-out.csv-";
    // --csv and --tlm are written from the store, --stream --table as records come; each must go
    // through a temporary.
    for (const std::string option : {"--csv", "--tlm", "--stream --table"}) {
        folder.Write("out.csv", "the old output");
        const std::string log = folder.File("calls.log");
        std::filesystem::remove(log);
        const ToolRun run = RunTool(folder, option + " " + Quoted(target) + " " + Quoted(kSample), WithShim(log));
        ASSERT_EQ(run.status, 0) << option << ": " << run.err;
        EXPECT_NE(test::ReadFileBytes(target), "the old output");
        const std::vector<std::string> calls = Lines(test::ReadFileBytes(log));
        // The shim's log line is "rename <temporary> <target>".
        const auto rename = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
            return call.starts_with("rename " + temporaryStart) && call.ends_with(" " + target);
        });
        ASSERT_NE(rename, calls.end()) << option << ": " << test::ReadFileBytes(log);
        // The temporary's name: after "rename " (7 characters) and before " " plus the target.
        const std::string temporary = rename->substr(7, rename->size() - 7 - target.size() - 1);
        // An fsync of the temporary must appear somewhere before its rename in the log.
        EXPECT_NE(std::find(calls.begin(), rename, "fsync " + temporary), rename)
            << option << ": no fsync of " << temporary << " before its rename";

        folder.Write("out.csv", "the old output");
        // The close of any file whose path holds the temporary prefix fails.
        const ToolRun failed =
            RunTool(folder, option + " " + Quoted(target) + " " + Quoted(kSample), WithShim(log, "/.pelorin-out.csv-"));
        // A failed close fails the run with exit 1 and "Input/output error", the old output stays
        // and the temporary is removed.
        EXPECT_EQ(failed.status, 1) << option;
        EXPECT_EQ(failed.err, "pelorin-decode: " + target + ": Input/output error\n") << option;
        EXPECT_EQ(test::ReadFileBytes(target), "the old output") << option;
        EXPECT_EQ(HiddenNames(realFolder), std::vector<std::string>{}) << option;
    }
}

// A capture of `records` telemetry frames of pseudo-random payloads, so
// that cells take every form: the first 20 have no time stamp, then one
// second apart from `firstSecond`; a frame of another station after every
// seventh, a telemetry frame cut short after every 97th, a frame too short
// for an address after every 131st and an empty frame after every 503rd.
synth::Bytes MixedCapture(int records, std::uint32_t seed, std::int64_t firstSecond) {
    // The seed fixes the payload bytes, so the same arguments always give the same capture.
    synth::Random random(seed);
    synth::Bytes capture;
    for (int record = 0; record < records; ++record) {
        // From record 20 on, a time stamp frame comes before every tenth record, stamped
        // firstSecond + record, so records 0 to 19 have no stamp.
        if (record >= 20 && record % 10 == 0) {
            synth::AppendKiss(capture, synth::TimestampFrame(FormatUtcDateTime(firstSecond + record)));
        }
        synth::TelemetryFrame frame;
        for (std::size_t byte = 0; byte < synth::TelemetryFrame::kPayloadLength; ++byte) {
            frame.Byte(byte, static_cast<std::uint8_t>(random.Between(0, 255)));
        }
        synth::AppendKiss(capture, frame.Build());
        // Record 0 gets every extra frame below, as 0 divides by 7, 97, 131 and 503.
        if (record % 7 == 0) synth::AppendKiss(capture, frame.Build("QL1ABC"));
        if (record % 97 == 0) {
            const synth::Bytes whole = frame.Build();
            // The first 60 bytes of the frame, a telemetry frame cut short.
            synth::AppendKiss(capture, synth::Bytes(whole.begin(), whole.begin() + 60));
        }
        // Four bytes, too short to hold an address.
        if (record % 131 == 0) synth::AppendKiss(capture, synth::Bytes{0, 1, 2, 3});
        // Two FENDs with nothing between them make an empty frame.
        if (record % 503 == 0) capture.insert(capture.end(), {0xC0, 0xC0});
    }
    return capture;
}

// A network export of `frames` telemetry frames, newest first, every third
// uploaded by a second station as well.
std::string MixedExport(int frames, std::uint32_t seed, std::int64_t firstSecond) {
    synth::Random random(seed);
    std::string text;
    // The last frame is written first; line times are firstSecond + frame.
    for (int frame = frames - 1; frame >= 0; --frame) {
        synth::TelemetryFrame telemetry;
        for (std::size_t byte = 0; byte < synth::TelemetryFrame::kPayloadLength; ++byte) {
            telemetry.Byte(byte, static_cast<std::uint8_t>(random.Between(0, 255)));
        }
        const std::string line = FormatUtcDateTime(firstSecond + frame) + "|" + ExportHex(telemetry.Build()) + "||";
        text += line + "Station_1\n";
        // Frames 0, 3, ... get a second upload; for 40 frames that is 14 duplicates, as the
        // duplicate count in the cases below shows.
        if (frame % 3 == 0) text += line + "Station_2\n";
    }
    return text;
}

// What a run left: its status, what it told, its outputs and temporaries.
struct OutputsOfRun {
    ToolRun run;
    std::vector<std::string> outputs;
    std::vector<std::string> hidden;
};

// Runs the tool in the folder, where the outputs out.csv, out.jsonl and
// out.table hold an old output each, and reads what they hold after it.
OutputsOfRun RunFromFolder(const TempFolder& folder, const std::string& shell, const std::string& arguments,
                           const std::string& environment) {
    // Each output holds "the old <name>" before the run, so one not written reads the same after
    // both runs and compares equal.
    const std::vector<std::string> names = {"out.csv", "out.jsonl", "out.table"};
    for (const std::string& name : names) folder.Write(name, "the old " + name);
    OutputsOfRun result;
    // The cd makes the cases' relative names refer to this folder.
    result.run = RunToolAfter(folder, "cd " + Quoted(folder.Path().string()) + " && " + shell, arguments, environment);
    for (const std::string& name : names) result.outputs.push_back(test::ReadFileBytes(folder.File(name)));
    result.hidden = HiddenNames(folder.Path().string());
    return result;
}

// Outputs that need no store are written as their records are decoded; a
// --tlm reads the store, so with one the same outputs come from the store.
// Both ways must give the same bytes, messages and exit status, for every
// kind of load: past the store's 10000 records, selected by time and
// channel, captures with network exports merged after them, other
// stations' and damaged frames, a decimal comma, a capture that withholds
// the outputs, an output that cannot be written.
TEST(DecodeToolTest, OutputsWrittenAsRecordsComeAreTheStoresBytes) {
    TempFolder folder;
    constexpr std::int64_t kStart = 1776767400;  // 2026-04-21 10:30:00
    // 10700 records, so 700 find the store full.
    folder.Write("big.kss", MixedCapture(RecordStore::kCapacity + 700, 1, kStart));
    // a.kss, b.csv and c.kss together hold 9980 + 40 + 5 = 10025 telemetry frames, 25 more than
    // the store.
    folder.Write("a.kss", MixedCapture(9980, 2, kStart));
    folder.Write("b.csv", MixedExport(40, 3, kStart - 100));
    folder.Write("c.kss", MixedCapture(5, 4, kStart + 20000));
    folder.Write("text.kss", "no frames here, only words\n");
    folder.Write("locked.csv", "not to be replaced");
    ::chmod(folder.File("locked.csv").c_str(), 0444);
    // A time range from 9950 s to 10300 s after the start, around the store's limit in big.kss.
    const std::string across = " --from '" + FormatUtcDateTime(kStart + 9950) + "' --to '" +
                               FormatUtcDateTime(kStart + 10300) + "'";
    struct Case {
        std::string arguments;
        // Part of what the run tells, which shows the case is what it says.
        std::string told;
        std::string environment;
        std::string shell;
    };
    const Case cases[] = {
        {"--csv out.csv big.kss", "700 telemetry frames after the store was full", "LC_ALL=C", ""},
        {"--csv out.csv" + across + " big.kss", "700 telemetry frames after the store was full", "LC_ALL=C", ""},
        {"--csv out.csv --channels '6,OBC Time,58-60,6'" + across + " big.kss", "after the store was full",
         "LC_ALL=C", ""},
        {"--csv out.csv --jsonl out.jsonl --table out.table c.kss b.csv a.kss",
         "25 telemetry frames after the store was full", "LC_ALL=C", ""},
        {"--csv out.csv --jsonl out.jsonl --channels 0-5 --from '" + FormatUtcDateTime(kStart) +
             "' a.kss b.csv c.kss",
         "25 telemetry frames after the store was full, 14 duplicate frames", "LC_ALL=C", ""},
        {"--csv out.csv big.kss", "after the store was full", "LC_ALL=de_DE.UTF-8", ""},
        {"--csv out.csv --table out.table big.kss text.kss", "no output written", "LC_ALL=C", ""},
        {"--keep-going --csv out.csv --table out.table big.kss text.kss", "matches no known format", "LC_ALL=C", ""},
        {"--csv no/such.csv --jsonl out.jsonl big.kss", "no/such.csv: No such file or directory", "LC_ALL=C", ""},
        {"--csv locked.csv --table out.table big.kss", "locked.csv: Permission denied", "LC_ALL=C", ""},
        {"--csv out.csv --jsonl out.jsonl big.kss", "out.csv: File too large", "LC_ALL=C",
         "trap '' XFSZ; ulimit -f 64;"},
    };
    for (const Case& c : cases) {
        const OutputsOfRun streamed = RunFromFolder(folder, c.shell, c.arguments, c.environment);
        // The same run with --tlm /dev/null, which makes the outputs come from the store.
        const OutputsOfRun stored = RunFromFolder(folder, c.shell, c.arguments + " --tlm /dev/null", c.environment);
        // The told text is looked for in the stored run, so each case is shown to reach the
        // situation it names.
        EXPECT_NE(stored.run.err.find(c.told), std::string::npos) << c.arguments << ": " << stored.run.err;
        // Status, standard output, standard error and every output file must match between the two
        // ways.
        EXPECT_EQ(streamed.run.status, stored.run.status) << c.arguments;
        EXPECT_EQ(streamed.run.out, stored.run.out) << c.arguments;
        EXPECT_EQ(streamed.run.err, stored.run.err) << c.arguments;
        for (std::size_t output = 0; output < streamed.outputs.size(); ++output) {
            // Compared whole, but shown by length: a CSV of 10000 lines says nothing on a screen.
            EXPECT_TRUE(streamed.outputs[output] == stored.outputs[output])
                << c.arguments << ": output " << output << " is " << streamed.outputs[output].size()
                << " bytes written as the records come, " << stored.outputs[output].size() << " from the store";
        }
        // The streamed run leaves no temporary, and no case replaces the read-only file.
        EXPECT_EQ(streamed.hidden, std::vector<std::string>{}) << c.arguments;
        EXPECT_EQ(test::ReadFileBytes(folder.File("locked.csv")), "not to be replaced");
    }
}

TEST(DecodeToolTest, ACsvOfTheStoresRecordsIsWrittenWithoutHoldingThem) {
    // A child's peak starts from this process's size when it forks.
    if (!test::RunsInOwnProcess()) return;
    TempFolder folder;
    // 10000 records, exactly what the store holds.
    const std::string capture = folder.Write("big.kss", MixedCapture(RecordStore::kCapacity, 5, 1776767400));
    // With --tlm the records are held in the store and the CSV made whole.
    const auto stored = test::RunInOwnProcess(PELORIN_DECODE_BINARY,
                                              {"--csv", folder.File("stored.csv"), "--tlm", "/dev/null", capture});
    const auto streamed = test::RunInOwnProcess(PELORIN_DECODE_BINARY, {"--csv", folder.File("streamed.csv"), capture});
    ASSERT_TRUE(stored && streamed);
    EXPECT_EQ(stored->exitStatus, 0);
    EXPECT_EQ(streamed->exitStatus, 0);
    const std::string csv = test::ReadFileBytes(folder.File("streamed.csv"));
    // One line more than the records.
    EXPECT_EQ(LineCount(csv), 10001u);
    EXPECT_TRUE(csv == test::ReadFileBytes(folder.File("stored.csv")));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer keeps freed memory in quarantine
    // The store's 10000 records take 5.8 MB and their CSV text 4.5 MB.
    EXPECT_GT(stored->peakMemoryKiB - streamed->peakMemoryKiB, 6 * 1024)
        << stored->peakMemoryKiB << " KiB with the store, " << streamed->peakMemoryKiB << " KiB without";
#endif
}

// The arguments and the first line of standard error after "pelorin-decode: ".
struct UsageCase {
    const char* arguments;
    const char* message;
};

class DecodeToolUsageTest : public testing::TestWithParam<UsageCase> {};

// Every case exits 2, its message is the first line of standard error, and the usage text follows.
TEST_P(DecodeToolUsageTest, PrintsUsageAndExitsWithTwo) {
    TempFolder folder;
    const ToolRun run = RunTool(folder, GetParam().arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("pelorin-decode: ") + GetParam().message);
    EXPECT_NE(run.err.find("usage: pelorin-decode"), std::string::npos);
}

// x.kss never exists, so each case is refused before any input is read: no capture, unknown
// option, missing value, bad record, channel out of 0 to 62 or unknown name, bad time, --stream
// with --csv, two packet logs, --listen with another output, empty file names in both the '' and =
// forms, and --from after --to.
INSTANTIATE_TEST_SUITE_P(Arguments, DecodeToolUsageTest,
                         testing::Values(UsageCase{"", "no capture file given"},
                                         UsageCase{"--bogus x.kss", "unknown option --bogus"},
                                         UsageCase{"x.kss --csv", "option --csv needs a value"},
                                         UsageCase{"--record 0 x.kss", "--record needs a record number from 1, not 0"},
                                         UsageCase{"--record=abc x.kss",
                                                   "--record needs a record number from 1, not abc"},
                                         UsageCase{"--channels 63 x.kss",
                                                   "--channels: no channel 63; channels are 0 to 62"},
                                         UsageCase{"--channels Voltage x.kss",
                                                   "--channels: no channel named \"Voltage\""},
                                         UsageCase{"--from yesterday x.kss",
                                                   "--from needs a UTC time such as 2026-04-21T10:30:00Z, not "
                                                   "yesterday"},
                                         UsageCase{"--stream --csv - x.kss", "--stream writes --jsonl and --table only"},
                                         UsageCase{"--packet-log p.txt --packet-log-default x.kss",
                                                   "--packet-log and --packet-log-default name two packet logs; "
                                                   "give one"},
                                         UsageCase{"--listen localhost:8001 --channels 6",
                                                   "--listen writes --jsonl, --record-to and --packet-log only"},
                                         UsageCase{"--packet-log '' x.kss",
                                                   "option --packet-log needs a file name, not an empty one"},
                                         UsageCase{"--csv= x.kss", "option --csv needs a file name, not an empty one"},
                                         UsageCase{"--table '' --stream x.kss",
                                                   "option --table needs a file name, not an empty one"},
                                         UsageCase{"--listen localhost:8001 --record-to ''",
                                                   "option --record-to needs a file name, not an empty one"},
                                         UsageCase{"--tlm '' x.kss", "option --tlm needs a file name, not an empty one"},
                                         UsageCase{"--jsonl '' x.kss",
                                                   "option --jsonl needs a file name, not an empty one"},
                                         UsageCase{"--csv - --from 2026-04-21T10:32:00Z --to 2026-04-21T10:31:00Z x.kss",
                                                   "--from 2026-04-21T10:32:00Z is later than --to "
                                                   "2026-04-21T10:31:00Z"},
                                         UsageCase{"--table - --to 2026-04-20 --from 2026-04-21 x.kss",
                                                   "--from 2026-04-21 is later than --to 2026-04-20"}));

}  // namespace
}  // namespace pelorin
