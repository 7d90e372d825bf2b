/*
 * Runs the decoder binary through a shell on synthetic KISS captures and checks its exit status,
 * stdout, stderr and the files it writes. --check-limits reports excursions as text or JSON lines,
 * and its exit status carries the worst colour: 0 for green, 3 for yellow, 4 for red. Failures
 * give 1 and usage errors give 2, and both win over any colour. --with-limits adds a state beside
 * each value in tables and JSON, and leaves the outputs unchanged when absent. Further cases cover
 * how many digits JSON numbers carry, and the search for a limits file when none is given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "synth/CaptureSynth.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

using test::ShellQuoted;
using test::TempFolder;
using test::ToolRun;

constexpr std::int64_t kStartSeconds = 1776767400;  // 2026-04-21 10:30:00 UTC

// Battery 1 Volt of a raw byte: 9.773327188 - 0.03804 * raw.
constexpr std::uint8_t kGreenBattery = 62;   // 7.41 V
// By that formula, raw 62 gives 9.773327188 - 2.35848 = 7.414847188, which is green. Raw 91 gives
// 6.311687188, under the yellow 6.6. Raw 112 gives 5.512847188, under the red 6.0.
constexpr std::uint8_t kYellowBattery = 91;  // 6.31 V
constexpr std::uint8_t kRedBattery = 112;    // 5.51 V

// Limits on Battery 1 Volt, with red below 6.0 and yellow below 6.6, and on Op Mode's SAVE state,
// each with a why. Every other channel is left unchecked.
constexpr std::string_view kTestLimits = R"({
  "format": "pelorin-limits",
  "version": 1,
  "channels": {
    "Battery 1 Volt": {"why": "the test's", "red": {"below": 6.0}, "yellow": {"below": 6.6}},
    "Op Mode": {"why": "the test's", "states": {"SAVE": "yellow"}}
  }
}
)";

// The tool in the C locale, with no limits of the user's.
ToolRun RunTool(const TempFolder& folder, const std::string& arguments) {
    // LC_ALL, LC_NUMERIC and LANG are cleared before LC_ALL=C is set, so nothing inherited from
    // the caller's environment remains. XDG_CONFIG_HOME points at the folder's config. The tool's
    // stderr goes to stderr.txt in the folder.
    return test::RunShell("env -u LC_ALL -u LC_NUMERIC -u LANG LC_ALL=C XDG_CONFIG_HOME=" +
                              ShellQuoted(folder.File("config")) + " " + ShellQuoted(PELORIN_DECODE_BINARY) + " " +
                              arguments,
                          folder.File("stderr.txt"));
}

// A capture of records, one a second, Battery 1 Volt of each raw byte.
std::string WriteBatteryCapture(const TempFolder& folder, const std::string& name,
                                const std::vector<std::uint8_t>& batteryBytes) {
    // Each record is a KISS-framed timestamp frame followed by a telemetry frame. The timestamp is
    // kStartSeconds plus the record's index, converted to microseconds. The telemetry frame's
    // first 32 bits hold the index and its byte 12 holds the battery raw.
    synth::Bytes capture;
    for (std::size_t i = 0; i < batteryBytes.size(); ++i) {
        synth::AppendKiss(capture, synth::TimestampFrame(StampOfMicroseconds(
                                       (kStartSeconds + static_cast<std::int64_t>(i)) * kMicrosecondsPerSecond)));
        synth::AppendKiss(capture, synth::TelemetryFrame().U32(0, static_cast<std::uint32_t>(i)).Byte(12, batteryBytes[i]).Build());
    }
    return folder.Write(name, capture);
}

// The battery raws of one capture, the exit status --check-limits must give for it, and the text
// it must print.
struct CheckCase {
    std::vector<std::uint8_t> battery;
    int status;
    std::string out;
};

TEST(LimitsToolTest, CheckLimitsPrintsEachExcursionAndItsWorstColourIsTheExitStatus) {
    TempFolder folder;
    const std::string limits = folder.Write("limits.json", kTestLimits);
    // The third case, yellow, red, yellow, green, red, makes one red excursion over records 1 to 3
    // with its worst at record 2, and a separate one at record 5. A one-record excursion is
    // written as "record N" with a single time.
    const std::vector<CheckCase> cases{
        {{kGreenBattery, kGreenBattery}, 0, ""},
        {{kGreenBattery, kYellowBattery, kGreenBattery}, 3,
         "yellow Battery 1 Volt: record 2, 2026-04-21 10:30:01, worst 6.31 V at record 2 (yellow: below 6.6 V)\n"},
        {{kYellowBattery, kRedBattery, kYellowBattery, kGreenBattery, kRedBattery}, 4,
         "red Battery 1 Volt: records 1 to 3, 2026-04-21 10:30:00 to 2026-04-21 10:30:02, worst 5.51 V at record 2 "
         "(red: below 6 V)\n"
         "red Battery 1 Volt: record 5, 2026-04-21 10:30:04, worst 5.51 V at record 5 (red: below 6 V)\n"},
    };
    for (const CheckCase& c : cases) {
        // Every case overwrites pass.kss, so after the loop it holds the last, red capture.
        const std::string capture = WriteBatteryCapture(folder, "pass.kss", c.battery);
        const ToolRun run = RunTool(folder, "--check-limits --limits " + ShellQuoted(limits) + " " + ShellQuoted(capture));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        // With --jsonl - the excursions go to stdout as JSON, one line each, so the line count
        // must match the text form.
        const ToolRun json = RunTool(folder, "--check-limits --jsonl - --limits " + ShellQuoted(limits) + " " + ShellQuoted(capture));
        EXPECT_EQ(json.status, c.status);
        EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), std::count(c.out.begin(), c.out.end(), '\n'));
    }
    // Writing JSON to a file leaves stdout empty while the status still reports red. The file
    // begins with the first excursion's fields.
    const ToolRun file = RunTool(folder, "--check-limits --jsonl " + ShellQuoted(folder.File("out.jsonl")) +
                                             " --limits " + ShellQuoted(limits) + " " + ShellQuoted(folder.File("pass.kss")));
    EXPECT_EQ(file.status, 4);
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(test::ReadFileBytes(folder.File("out.jsonl")).rfind("{\"channel\": 6, \"name\": \"Battery 1 Volt\", "
                                                                   "\"colour\": \"red\", \"side\": \"low\", "
                                                                   "\"first_record\": 1, \"last_record\": 3, ",
                                                                   0),
              0u);
    // --channels checks those only.
    const ToolRun otherChannel = RunTool(folder, "--check-limits --channels 7 --limits " + ShellQuoted(limits) + " " +
                                                     ShellQuoted(folder.File("pass.kss")));
    // Channel 7 has no limits in kTestLimits, so checking it alone finds nothing and exits 0,
    // although Battery 1 Volt is red.
    EXPECT_EQ(otherChannel.status, 0);
    EXPECT_EQ(otherChannel.out, "");
}

TEST(LimitsToolTest, FailuresAndUsageErrorsWinOverTheLimitsColour) {
    TempFolder folder;
    const std::string limits = folder.Write("limits.json", kTestLimits);
    const std::string red = WriteBatteryCapture(folder, "red.kss", {kRedBattery});
    const std::string faulty =
        folder.Write("faulty.json", "{\n \"format\": \"pelorin-limits\",\n \"version\": 1,\n \"channels\": {\n"
                                    "  \"Battery 1 Volt\": {\"red\": {\"below\": 6}, \"yellow\": {\"below\": 5}}\n }\n}\n");
    // One capture is red and the other is absent: status 1 for the read failure wins over the 4
    // for red.
    const ToolRun missing = RunTool(folder, "--check-limits --limits " + ShellQuoted(limits) + " " + ShellQuoted(red) +
                                                " " + ShellQuoted(folder.File("none.kss")));
    EXPECT_EQ(missing.status, 1);
    const ToolRun badLimits = RunTool(folder, "--check-limits --limits " + ShellQuoted(faulty) + " " + ShellQuoted(red));
    EXPECT_EQ(badLimits.status, 1);
    EXPECT_EQ(badLimits.out, "");
    EXPECT_EQ(badLimits.err, "pelorin-decode: limits " + faulty +
                                 ": line 5: Battery 1 Volt: the yellow low bound is below the red one\n");
    const ToolRun noLimits = RunTool(folder, "--check-limits --limits " + ShellQuoted(folder.File("none.json")) + " " +
                                                 ShellQuoted(red));
    EXPECT_EQ(noLimits.status, 1);
    // Each of these option sets must be refused as a usage error with status 2, whatever the
    // capture holds.
    for (const std::string usage :
         {"--check-limits --csv -", "--check-limits --with-limits --table -", "--with-limits", "--limits x.json --csv -",
          "--check-limits --table -"}) {
        const ToolRun run = RunTool(folder, usage + " " + ShellQuoted(red));
        EXPECT_EQ(run.status, 2) << usage;
    }
    // An output is never the limits file.
    const ToolRun overLimits = RunTool(folder, "--check-limits --jsonl " + ShellQuoted(limits) + " --limits " +
                                                   ShellQuoted(limits) + " " + ShellQuoted(red));
    // Naming the limits file as the JSON output is refused with status 2, and the file must keep
    // its exact bytes.
    EXPECT_EQ(overLimits.status, 2);
    EXPECT_EQ(test::ReadFileBytes(limits), kTestLimits);
}

TEST(LimitsToolTest, AMissingCaptureWritesNoExcursionsUnlessAskedToKeepGoing) {
    TempFolder folder;
    const std::string limits = folder.Write("limits.json", kTestLimits);
    const std::string red = WriteBatteryCapture(folder, "red.kss", {kRedBattery});
    const std::string out = folder.File("out.jsonl");
    const std::string log = folder.File("packet.txt");
    const std::string check = "--check-limits --limits " + ShellQuoted(limits) + " ";
    const std::string captures = ShellQuoted(red) + " " + ShellQuoted(folder.File("none.kss"));
    struct Case {
        std::string options;
        std::string out;
        std::string file;
    };
    const std::string excursion = "red Battery 1 Volt: record 1, 2026-04-21 10:30:00, worst 5.51 V at record 1 (red: below 6 V)\n";
    // The second capture is absent in every case. Without --keep-going, neither stdout, the JSON
    // file nor the packet log receives anything. With --keep-going, the readable capture's
    // excursion is printed, and out.jsonl keeps its old line because no --jsonl was given. The
    // status stays 1 throughout.
    const Case cases[] = {
        {"", "", "old\n"},
        {"--jsonl " + ShellQuoted(out), "", "old\n"},
        {"--packet-log " + ShellQuoted(log), "", "old\n"},
        {"--keep-going", excursion, "old\n"},
    };
    for (const Case& c : cases) {
        // Each run starts with out.jsonl holding "old" and with no packet log, so any write or
        // creation shows.
        folder.Write("out.jsonl", "old\n");
        std::filesystem::remove(log);
        const ToolRun run = RunTool(folder, check + c.options + " " + captures);
        EXPECT_EQ(run.status, 1) << c.options;
        EXPECT_EQ(run.out, c.out) << c.options;
        EXPECT_EQ(test::ReadFileBytes(out), c.file) << c.options;
        EXPECT_FALSE(std::filesystem::exists(log)) << c.options;
        EXPECT_NE(run.err.find("none.kss"), std::string::npos) << run.err;
        // When nothing was written, stderr must say why and point to --keep-going.
        if (c.out.empty()) {
            EXPECT_NE(run.err.find("no excursions written: a capture could not be read (--keep-going checks what the others hold)"),
                      std::string::npos)
                << run.err;
        }
    }
    // With --keep-going and --jsonl, the old file is replaced by the excursions of the capture
    // that could be read.
    const ToolRun keptJson = RunTool(folder, check + "--keep-going --jsonl " + ShellQuoted(out) + " " + captures);
    EXPECT_EQ(keptJson.status, 1);
    EXPECT_EQ(test::ReadFileBytes(out).rfind("{\"channel\": 6, ", 0), 0u) << test::ReadFileBytes(out);
}

TEST(LimitsToolTest, WithLimitsAddsEachValuesStateAndWithoutItTheOutputsAreAsBefore) {
    TempFolder folder;
    const std::string limits = folder.Write("limits.json", kTestLimits);
    const std::string capture = WriteBatteryCapture(folder, "pass.kss", {kGreenBattery, kYellowBattery, kRedBattery});
    // A table of channels 6 and 7 with states added. The plain run must carry no "limit" text
    // anywhere.
    const ToolRun table = RunTool(folder, "--table - --channels 6,7 --with-limits --limits " + ShellQuoted(limits) +
                                              " " + ShellQuoted(capture));
    ASSERT_EQ(table.status, 0) << table.err;
    const ToolRun plainTable = RunTool(folder, "--table - --channels 6,7 " + ShellQuoted(capture));
    EXPECT_EQ(plainTable.out.find("limit"), std::string::npos);
    std::vector<std::string> lines;
    std::vector<std::string> plainLines;
    // Splits each output into its newline-ended lines. A last line without a newline would not be
    // collected.
    for (auto [text, into] : {std::pair{&table.out, &lines}, std::pair{&plainTable.out, &plainLines}}) {
        std::size_t start = 0;
        for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
            into->push_back(text->substr(start, end - start));
        }
    }
    // A header line and one line for each record of the three-record capture.
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(plainLines.size(), 4u);
    // Each state beside its value; Battery 2 Volt has no limits, and its
    // state is empty rather than a green that reads as checked.
    const auto besideValues = [](const std::string& plain, const std::string& battery1, const std::string& battery2) {
        const std::size_t battery2Start = plain.rfind(',');
        return plain.substr(0, battery2Start) + "," + battery1 + plain.substr(battery2Start) + "," + battery2;
    };
    EXPECT_EQ(lines[0], besideValues(plainLines[0], "Battery 1 Volt limit", "Battery 2 Volt limit"));
    // The three records are green at 7.41, yellow at 6.31 and red at 5.51. Battery 2 Volt's state
    // is empty in each.
    EXPECT_EQ(lines[1], besideValues(plainLines[1], "green", ""));
    EXPECT_EQ(lines[2], besideValues(plainLines[2], "yellow", ""));
    EXPECT_EQ(lines[3], besideValues(plainLines[3], "red", ""));
    EXPECT_EQ(lines[0].substr(lines[0].find(",Battery")),
              ",Battery 1 Volt [V],Battery 1 Volt limit,Battery 2 Volt [V],Battery 2 Volt limit");
    // The whole-capture path and the --stream path must both give the same shape of output.
    for (const std::string stream : {"", "--stream "}) {
        const ToolRun jsonl = RunTool(folder, stream + "--jsonl - --with-limits --limits " + ShellQuoted(limits) + " " +
                                                  ShellQuoted(capture));
        const ToolRun plain = RunTool(folder, stream + "--jsonl - " + ShellQuoted(capture));
        ASSERT_EQ(jsonl.status, 0) << jsonl.err;
        EXPECT_EQ(plain.out.find("limits"), std::string::npos);
        // firstEnd is where the first record's object closes in the plain output. With limits, the
        // same text runs up to there, and a limits array follows before the brace.
        const std::size_t firstEnd = plain.out.find("}\n");
        ASSERT_NE(firstEnd, std::string::npos);
        EXPECT_EQ(jsonl.out.substr(0, firstEnd), plain.out.substr(0, firstEnd));
        // Only Op Mode, channel 4, and Battery 1 Volt, channel 6, have limits.
        EXPECT_EQ(jsonl.out.substr(firstEnd, 67), ", \"limits\": [null, null, null, null, \"green\", null, \"green\", null, ")
            << stream;
        // The third record's Battery 1 Volt is red, so some record's array shows "red" at index 6.
        EXPECT_NE(jsonl.out.find("\"limits\": [null, null, null, null, \"green\", null, \"red\", null, "), std::string::npos);
    }
}

TEST(LimitsToolTest, JsonOutputsWriteNumbersInTheTablesFifteenSignificantDigits) {
    TempFolder folder;
    const std::string limits = folder.Write("limits.json", kTestLimits);
    // As doubles, 7.4148471879999995 V and 6.3116871880000005 V.
    const std::string capture = WriteBatteryCapture(folder, "pass.kss", {kGreenBattery, kYellowBattery});
    // The table prints 15 significant digits with trailing zeros dropped, so 7.41484718800000
    // shows as 7.414847188. The JSONL values and the excursion's worst must match that form, not
    // the 17-digit one.
    const ToolRun table = RunTool(folder, "--table - --channels 6 " + ShellQuoted(capture));
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find(",7.414847188\n"), std::string::npos) << table.out;
    const ToolRun jsonl = RunTool(folder, "--jsonl - --channels 6 " + ShellQuoted(capture));
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    EXPECT_NE(jsonl.out.find("\"values\": [7.414847188]"), std::string::npos) << jsonl.out;
    EXPECT_NE(jsonl.out.find("\"values\": [6.311687188]"), std::string::npos) << jsonl.out;
    const ToolRun excursions =
        RunTool(folder, "--check-limits --jsonl - --limits " + ShellQuoted(limits) + " " + ShellQuoted(capture));
    // Green, then yellow: the worst colour is yellow, so the status is 3, and the worst value is
    // the yellow record's.
    EXPECT_EQ(excursions.status, 3) << excursions.err;
    EXPECT_NE(excursions.out.find("\"worst\": 6.311687188, "), std::string::npos) << excursions.out;
    // Still JSON that a reader takes whole.
    const std::string lines = folder.Write("lines.jsonl", jsonl.out + excursions.out);
    // python3's json module must load every line, so the shortened numbers and the excursion lines
    // must each be valid JSON.
    const ToolRun parsed = test::RunShell(
        "python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]; print(\"ok\")' " + ShellQuoted(lines),
        folder.File("python-stderr.txt"));
    EXPECT_EQ(parsed.out, "ok\n") << parsed.err;
}

TEST(LimitsToolTest, WithoutLimitsOfItsOwnTheToolUsesTheShippedOnesAndTheUsersBeforeThem) {
    TempFolder folder;
    const std::string capture = WriteBatteryCapture(folder, "pass.kss", {kGreenBattery});
    // A frame of zeros elsewhere: every analogue sensor at the end of its range.
    const ToolRun shipped = RunTool(folder, "--check-limits " + ShellQuoted(capture));
    // With no --limits and an empty config, the shipped file is used. The zeros drive sensors such
    // as Panel X Volt red, giving status 4, while the green battery raw goes unreported.
    EXPECT_EQ(shipped.status, 4) << shipped.err;
    EXPECT_NE(shipped.out.find("red Panel X Volt: record 1"), std::string::npos) << shipped.out;
    EXPECT_EQ(shipped.out.find("Battery 1 Volt"), std::string::npos) << shipped.out;
    // A file in the user's config folder takes the place of the shipped one. With only kTestLimits
    // there, the green battery gives status 0 and no output.
    std::filesystem::create_directories(folder.File("config/pelorin-telemetry"));
    folder.Write("config/pelorin-telemetry/limits.json", kTestLimits);
    const ToolRun users = RunTool(folder, "--check-limits " + ShellQuoted(capture));
    EXPECT_EQ(users.status, 0) << users.err;
    EXPECT_EQ(users.out, "");
}

TEST(LimitsToolTest, AUsersLimitsThatLinkToNothingOrNameAKeyTwiceEndTheCheckWithItsFault) {
    TempFolder folder;
    const std::string capture = WriteBatteryCapture(folder, "pass.kss", {kRedBattery});
    const std::string users = folder.File("config/pelorin-telemetry/limits.json");
    std::filesystem::create_directories(folder.File("config/pelorin-telemetry"));
    // A share that is not mounted: never the shipped limits in their place.
    std::filesystem::create_symlink(folder.File("share/limits.json"), users);
    const ToolRun unmounted = RunTool(folder, "--check-limits " + ShellQuoted(capture));
    // The dangling link is still chosen, so the check ends with status 1 and a message naming both
    // the link and its target.
    EXPECT_EQ(unmounted.status, 1);
    EXPECT_EQ(unmounted.out, "");
    EXPECT_EQ(unmounted.err, "pelorin-decode: limits " + users + ": a link to " + folder.File("share/limits.json") +
                                 ", which is missing (a share not mounted?)\n");
    // Either entry alone makes the record red; together they are a fault, never green.
    const std::string twice = folder.Write(
        "twice.json", "{\"format\": \"pelorin-limits\", \"version\": 1, \"channels\": {\n"
                      " \"Battery 1 Volt\": {\"red\": {\"below\": 6.0}},\n"
                      " \"Battery 1 Volt\": {\"red\": {\"below\": 2.0}}\n}}\n");
    const ToolRun duplicate = RunTool(folder, "--check-limits --limits " + ShellQuoted(twice) + " " + ShellQuoted(capture));
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_EQ(duplicate.out, "");
    EXPECT_EQ(duplicate.err, "pelorin-decode: limits " + twice +
                                 ": line 3: \"Battery 1 Volt\" is written twice, so which one is meant is unknown\n");
}

}  // namespace
}  // namespace pelorin
