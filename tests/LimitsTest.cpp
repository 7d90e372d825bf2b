/*
 * Checks how limits files are parsed and how their verdicts are drawn. ParseLimits turns JSON text
 * into a LimitSet, or fills a LimitsProblem with a kind, a line and a message. Check, CountOut and
 * CheckRecord colour values against red and yellow bounds or named states, and must agree with one
 * another at every bound. LimitBoundText and ExcursionText put verdicts into words with a chosen
 * decimal separator. LimitExcursions folds a sequence of records into runs of out-of-limit values.
 * Further cases test the limits file kept in the source tree against decoded raw sensor ends, and
 * the order in which ChooseLimitsPath picks a file beside the program, in the user's config folder
 * or at the shipped path.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "output/LimitReport.h"
#include "output/LimitsFile.h"
#include "support/TempFolder.h"
#include "synth/CaptureSynth.h"
#include "telemetry/ChannelValues.h"
#include "telemetry/LimitExcursions.h"

namespace pelorin {
namespace {

// Channel indices as the decoder numbers them. The channel names in the JSON cases below resolve
// to these, so "Battery 1 Volt" is checked at index 6.
constexpr std::size_t kBattery1Volt = 6;
constexpr std::size_t kBattery1Temp = 23;
constexpr std::size_t kOpMode = 4;

// Wraps a channels object in the format and version header, so each case writes only its channel
// entries. A parse failure fails the test with the reported line and fault, and returns an empty
// LimitSet so that later checks run against no limits rather than against an empty optional.
LimitSet Parsed(const std::string& channelsJson) {
    LimitsProblem problem;
    const std::string text = R"({"format": "pelorin-limits", "version": 1, "channels": {)" + channelsJson + "}}";
    auto limits = ParseLimits(text, &problem);
    EXPECT_TRUE(limits.has_value()) << "line " << problem.line << ": " << problem.fault;
    return limits.value_or(LimitSet{});
}

// One row of the table below: a channel entry, a value, and the verdict Check must give for that
// value.
struct BoundCase {
    const char* entry;  // the limits of Battery 1 Volt
    double value;
    LimitColour colour;
    LimitSide side;
};

TEST(LimitsTest, BoundsMarkValuesBeyondThemAndAtThemOnlyWhenInclusive) {
    // Each group brackets one bound. A value of 6.0 against "below 6.0" is green because below is
    // strict, while "at_or_below 6.0" turns the same 6.0 red. The values 1e9 and -1e9 show that a
    // one-sided band leaves its other side open.
    const std::vector<BoundCase> cases{
        // A strict bound: the value at it is within.
        {R"({"red": {"below": 6.0}})", 6.0, LimitColour::Green, LimitSide::None},
        {R"({"red": {"below": 6.0}})", 5.99, LimitColour::Red, LimitSide::Low},
        {R"({"red": {"above": 8.4}})", 8.4, LimitColour::Green, LimitSide::None},
        {R"({"red": {"above": 8.4}})", 8.41, LimitColour::Red, LimitSide::High},
        // An inclusive bound: the value at it is out.
        {R"({"red": {"at_or_below": 6.0}})", 6.0, LimitColour::Red, LimitSide::Low},
        {R"({"red": {"at_or_above": 8.4}})", 8.4, LimitColour::Red, LimitSide::High},
        {R"({"red": {"at_or_above": 8.4}})", 8.39, LimitColour::Green, LimitSide::None},
        // Low only and high only: the other side has no end.
        {R"({"yellow": {"below": 6.6}})", 1e9, LimitColour::Green, LimitSide::None},
        {R"({"yellow": {"below": 6.6}})", 6.5, LimitColour::Yellow, LimitSide::Low},
        {R"({"yellow": {"above": 8.3}})", -1e9, LimitColour::Green, LimitSide::None},
        {R"({"yellow": {"above": 8.3}})", 8.35, LimitColour::Yellow, LimitSide::High},
        // Both bands: red wins beyond the red bound, yellow between.
        {R"({"red": {"below": 6.0, "above": 8.45}, "yellow": {"below": 6.6, "above": 8.3}})", 6.3, LimitColour::Yellow,
         LimitSide::Low},
        {R"({"red": {"below": 6.0, "above": 8.45}, "yellow": {"below": 6.6, "above": 8.3}})", 5.0, LimitColour::Red,
         LimitSide::Low},
        {R"({"red": {"below": 6.0, "above": 8.45}, "yellow": {"below": 6.6, "above": 8.3}})", 8.5, LimitColour::Red,
         LimitSide::High},
        {R"({"red": {"below": 6.0, "above": 8.45}, "yellow": {"below": 6.6, "above": 8.3}})", 7.4, LimitColour::Green,
         LimitSide::None},
    };
    // Each case is parsed afresh, so no entry carries over into the next. The second check uses
    // channel 7, which no entry names, and that channel must never be out whatever the value.
    for (const BoundCase& c : cases) {
        const LimitSet limits = Parsed(std::string(R"("Battery 1 Volt": )") + c.entry);
        EXPECT_EQ(limits.Check(kBattery1Volt, c.value), (LimitVerdict{c.colour, c.side})) << c.entry << " " << c.value;
        // Other channels have no limits.
        EXPECT_FALSE(limits.Check(kBattery1Volt + 1, c.value).Out());
    }
}

// Right at a bound and one step of a double either side of it: a value at
// a strict bound is within and one at an inclusive bound is out, in the
// check of one value and in the count of a record's channels alike, for
// both colours and both sides.
TEST(LimitsTest, AValueAStepFromABoundIsToldAlikeByEveryCheck) {
    // bound is the number written in entry, and inclusive tells whether it is an at_or_ form.
    // colour and side are the verdict that a value past the bound gets.
    struct Case {
        const char* entry;
        double bound;
        bool inclusive;
        LimitColour colour;
        LimitSide side;
    };
    const std::vector<Case> cases{
        {R"({"red": {"below": 6.0}})", 6.0, false, LimitColour::Red, LimitSide::Low},
        {R"({"red": {"at_or_below": 6.0}})", 6.0, true, LimitColour::Red, LimitSide::Low},
        {R"({"yellow": {"below": 6.0}})", 6.0, false, LimitColour::Yellow, LimitSide::Low},
        {R"({"yellow": {"at_or_below": 6.0}})", 6.0, true, LimitColour::Yellow, LimitSide::Low},
        {R"({"red": {"above": 8.4}})", 8.4, false, LimitColour::Red, LimitSide::High},
        {R"({"red": {"at_or_above": 8.4}})", 8.4, true, LimitColour::Red, LimitSide::High},
        {R"({"yellow": {"above": 8.4}})", 8.4, false, LimitColour::Yellow, LimitSide::High},
        {R"({"yellow": {"at_or_above": 8.4}})", 8.4, true, LimitColour::Yellow, LimitSide::High},
    };
    for (const Case& c : cases) {
        const LimitSet limits = Parsed(std::string(R"("Battery 1 Volt": )") + c.entry);
        // outward points away from the allowed range: toward minus for a low bound and toward plus
        // for a high one. So nextafter toward it steps one double past the bound, and nextafter
        // away from it steps one double inside.
        const double outward = c.side == LimitSide::Low ? -1e9 : 1e9;
        const LimitVerdict out{c.colour, c.side};
        // Three values per case. One double inside is always within, the bound itself is out only
        // when inclusive, and one double outside is always out. For "below 6.0" this gives the
        // smallest double above 6.0 within, 6.0 within, and the largest double under 6.0 out.
        const std::vector<std::pair<double, LimitVerdict>> values{
            {std::nextafter(c.bound, -outward), LimitVerdict{}},
            {c.bound, c.inclusive ? out : LimitVerdict{}},
            {std::nextafter(c.bound, outward), out},
        };
        for (const auto& [value, verdict] : values) {
            SCOPED_TRACE(std::string(c.entry) + " at " + std::to_string(value - c.bound));
            EXPECT_EQ(limits.Check(kBattery1Volt, value), verdict);
            // A record holding only this value. CountOut must count 1 exactly when Check calls the
            // value out, and CheckRecord must give the same verdict at the channel's index, so the
            // three paths cannot disagree at a bound.
            TelemetryRecord record;
            record.Values[kBattery1Volt] = value;
            EXPECT_EQ(limits.CountOut(record), verdict.Out() ? 1u : 0u);
            EXPECT_EQ(limits.CheckRecord(record)[kBattery1Volt], verdict);
        }
    }
}

TEST(LimitsTest, StateChannelsColourTheirStatesAndNoOthers) {
    // By the checks below, SAVE is the value 3 and SILENT the value 4. A state mapped to green is
    // never out, and neither is any value no state names, including 3.5, which falls between two
    // named values.
    const LimitSet limits = Parsed(R"("Op Mode": {"states": {"SAVE": "yellow", "SILENT": "red", "BASIC": "green"}})");
    EXPECT_EQ(limits.Check(kOpMode, 3), (LimitVerdict{LimitColour::Yellow, LimitSide::State}));
    EXPECT_EQ(limits.Check(kOpMode, 4), (LimitVerdict{LimitColour::Red, LimitSide::State}));
    for (const double other : {0.0, 1.0, 2.0, 5.0, 200.0, 3.5, -1.0}) {
        EXPECT_FALSE(limits.Check(kOpMode, other).Out()) << other;
    }
    // For a state verdict, the bound text names the colour and the state instead of a number and a
    // unit.
    EXPECT_EQ(LimitBoundText(limits, kOpMode, limits.Check(kOpMode, 3), 3, '.'), "yellow: state SAVE");
}

TEST(LimitsTest, TheBoundIsNamedWithItsUnitAndTheLocalesSeparator) {
    const LimitSet limits = Parsed(R"("Battery 1 Volt": {"red": {"below": 6.5}, "yellow": {"at_or_above": 8.25}})");
    // LimitBoundText names the band the verdict fell in. 5 is under the red 6.5, so the red bound
    // is written with the ',' separator. 9 reaches "at_or_above 8.25", so the yellow bound is
    // named with its at-or-above wording. 7 is green and gives empty text. The unit V comes from
    // the channel, not from the entry.
    EXPECT_EQ(LimitBoundText(limits, kBattery1Volt, limits.Check(kBattery1Volt, 5), 5, ','), "red: below 6,5 V");
    EXPECT_EQ(LimitBoundText(limits, kBattery1Volt, limits.Check(kBattery1Volt, 9), 9, '.'),
              "yellow: at or above 8.25 V");
    EXPECT_EQ(LimitBoundText(limits, kBattery1Volt, limits.Check(kBattery1Volt, 7), 7, '.'), "");
}

// A faulty file, the line its fault must be reported on, and the kind of fault.
struct FaultCase {
    std::string text;
    std::size_t line;
    LimitsFaultKind kind;
};

TEST(LimitsTest, AFaultyFileGivesNoLimitsAndTheKindAndLineOfItsFault) {
    using Kind = LimitsFaultKind;
    const std::string head = "{\n \"format\": \"pelorin-limits\",\n \"version\": 1,\n \"channels\": {\n";
    const std::string good = "  \"Battery 2 Volt\": {\"red\": {\"below\": 6}},\n";
    const std::string end = " }\n}\n";
    // A yellow low bound of 5 under a red one of 6 puts the yellow band outside the red. "below 9"
    // with "above 8" leaves no value green. "below" with "at_or_below" gives one side two bounds.
    // Each of these is BadValue, as are a number written as a string and states on an analogue
    // channel. UnknownName covers channel names, bound words, colours and state names alike.
    const std::vector<FaultCase> cases{
        // Not JSON: a comma missing.
        {head + good + "  \"Battery 1 Volt\": {\"red\": {\"below\": 6}}\n  \"Battery 1 Temp\": {}\n" + end, 7, Kind::Syntax},
        {head + good + "  \"Battery 9 Volt\": {\"red\": {\"below\": 6}}\n" + end, 6, Kind::UnknownName},
        {head + good + "  \"Battery 1 Volt\": {\"red\": {\"below\": 6}, \"yellow\": {\"below\": 5}}\n" + end, 6, Kind::BadValue},
        {head + good + "  \"Battery 1 Volt\": {\"red\": {\"below\": 9, \"above\": 8}}\n" + end, 6, Kind::BadValue},
        {head + good + "  \"Battery 1 Volt\": {\"red\": {\"below\": 6, \"at_or_below\": 5}}\n" + end, 6, Kind::BadValue},
        {head + good + "  \"Battery 1 Volt\": {\"red\": {\"under\": 6}}\n" + end, 6, Kind::UnknownName},
        {head + good + "  \"Battery 1 Volt\": {\"red\": {\"below\": \"6\"}}\n" + end, 6, Kind::BadValue},
        {head + good + "  \"Battery 1 Volt\": {\"rde\": {\"below\": 6}}\n" + end, 6, Kind::UnknownName},
        {head + good + "  \"Battery 1 Volt\": {\"states\": {\"OFF\": \"red\"}}\n" + end, 6, Kind::BadValue},
        {head + good + "  \"Op Mode\": {\"states\": {\"SLEEP\": \"red\"}}\n" + end, 6, Kind::UnknownName},
        {head + good + "  \"Op Mode\": {\"states\": {\"SAVE\": \"orange\"}}\n" + end, 6, Kind::UnknownName},
        {"{\n \"format\": \"pelorin-limits\",\n \"version\": 2,\n \"channels\": {}\n}\n", 3, Kind::NotLimitsFile},
        {"{\n \"format\": \"pelorin-chart\",\n \"version\": 1,\n \"channels\": {}\n}\n", 2, Kind::NotLimitsFile},
        {"[1, 2]\n", 1, Kind::NotLimitsFile},
        {"", 1, Kind::Syntax},
        // A key twice: the library keeps the last, and one entry alone would be red.
        {head + "  \"Battery 1 Volt\": {\"red\": {\"below\": 6}},\n" + good +
             "  \"Battery 1 Volt\": {\"red\": {\"below\": 2}}\n" + end, 7, Kind::DuplicateKey},
        {head + good + "  \"Battery 1 Volt\": {\n   \"red\": {\"below\": 6},\n   \"red\": {\"below\": 2}}\n" + end, 8,
         Kind::DuplicateKey},
        {head + good + "  \"Battery 1 Volt\": {\"red\": {\n   \"above\": 9,\n   \"above\": 99}}\n" + end, 8,
         Kind::DuplicateKey},
        {"{\n \"format\": \"pelorin-limits\",\n \"version\": 1,\n \"version\": 1,\n \"channels\": {}\n}\n", 4,
         Kind::DuplicateKey},
        // Beyond a double: no "out of memory".
        {head + good + "  \"Battery 1 Volt\": {\"red\": {\"below\": 6}},\n  \"Battery 1 Temp\": {\"red\": {\"above\": 1e400}}\n" +
             end, 7, Kind::NumberOutOfRange},
        {head + good + "  \"Battery 1 Volt\": {\"red\": {\"above\":\n   -1e400}}\n" + end, 7, Kind::NumberOutOfRange},
    };
    // Every fault must give no LimitSet, and a message that is never empty and never mentions
    // memory, whatever the parser underneath reports.
    for (const FaultCase& c : cases) {
        LimitsProblem problem;
        EXPECT_FALSE(ParseLimits(c.text, &problem).has_value()) << c.text;
        EXPECT_EQ(problem.line, c.line) << c.text << problem.fault;
        EXPECT_EQ(problem.kind, c.kind) << c.text << problem.fault;
        EXPECT_FALSE(problem.fault.empty());
        EXPECT_EQ(problem.fault.find("memory"), std::string::npos) << problem.fault;
    }
    // cases[17] is the repeated "above" inside the red band, and cases[19] is 1e400. Their exact
    // messages name the channel and band as a path, and quote the number as it was written.
    LimitsProblem problem;
    ParseLimits(cases[17].text, &problem);
    EXPECT_EQ(problem.fault, "Battery 1 Volt: red: \"above\" is written twice, so which one is meant is unknown");
    ParseLimits(cases[19].text, &problem);
    EXPECT_EQ(problem.fault, "number out of range: 1e400");
    test::TempFolder folder;
    FileResult result;
    // ReadLimitsFile reports a parse fault as EINVAL, with a what that starts with the line of the
    // fault.
    EXPECT_FALSE(ReadLimitsFile(folder.Write("limits.json", cases[2].text), &result).has_value());
    EXPECT_EQ(result.code, EINVAL);
    EXPECT_EQ(result.what.rfind("line 6: ", 0), 0u) << result.what;
    // A file that is not there gives ENOENT. A folder passed as the file gives some nonzero code,
    // whose value is left open.
    EXPECT_FALSE(ReadLimitsFile(folder.File("none.json"), &result).has_value());
    EXPECT_EQ(result.code, ENOENT);
    EXPECT_FALSE(ReadLimitsFile(folder.Path().string(), &result).has_value());
    EXPECT_NE(result.code, 0);
}

// A record with a timestamp and only Battery 1 Volt and Op Mode set. opMode defaults to 0, which
// the SAVE state below does not name, so it stays green.
TelemetryRecord RecordOf(const std::string& stamp, double battery, double opMode = 0) {
    TelemetryRecord record;
    record.Timestamp = stamp;
    record.Values[kBattery1Volt] = battery;
    record.Values[kOpMode] = opMode;
    return record;
}

TEST(LimitsTest, ExcursionsRunFromTheFirstRecordOutToTheLastWithTheWorstValue) {
    const LimitSet limits = Parsed(R"("Battery 1 Volt": {"red": {"below": 6.0}, "yellow": {"below": 6.6}},
                                      "Op Mode": {"states": {"SAVE": "yellow"}},
                                      "Quaternion 1_1": {"red": {"above": 10}})");
    // Battery runs 7.0, 6.5, 5.9, 5.95, 6.4, 7.0, 6.2 over records 1 to 7, which reads green,
    // yellow, red, red, yellow, green, yellow. One excursion spans records 2 to 5, with red as its
    // colour and 5.9 at record 3 as its worst, and a new one starts at record 7. Op Mode is 3, the
    // SAVE state, in records 3 and 4 only.
    LimitExcursions excursions(limits);
    const std::vector<TelemetryRecord> records{
        RecordOf("2026-04-21 10:00:00", 7.0),     RecordOf("2026-04-21 10:00:10", 6.5),
        RecordOf("2026-04-21 10:00:20", 5.9, 3),  RecordOf("2026-04-21 10:00:30", 5.95, 3),
        RecordOf("2026-04-21 10:00:40", 6.4),     RecordOf("2026-04-21 10:00:50", 7.0),
        RecordOf("2026-04-21 10:01:00", 6.2),
    };
    std::vector<std::size_t> begun;
    for (std::size_t i = 0; i < records.size(); ++i) {
        TelemetryRecord record = records[i];
        // The attitude control is off: a quaternion means nothing and is never out.
        record.Values[33] = 99;
        // Take is given 1-based record numbers and returns how many excursions that record begins.
        // Record 3 begins only the Op Mode excursion, because the battery excursion began at
        // record 2.
        begun.push_back(excursions.Take(static_cast<std::int64_t>(i + 1), record));
    }
    EXPECT_EQ(begun, (std::vector<std::size_t>{0, 1, 1, 0, 0, 0, 1}));
    // The expected count of three means channel 33 at 99 adds none, despite the "above 10" entry.
    // Excursions are listed in the order they began. Each keeps one colour, the worst it reached,
    // rather than splitting where yellow turns red.
    ASSERT_EQ(excursions.Excursions().size(), 3u);
    const LimitExcursion& battery = excursions.Excursions()[0];
    EXPECT_EQ(battery.channel, kBattery1Volt);
    EXPECT_EQ(battery.colour, LimitColour::Red);
    EXPECT_EQ(battery.firstRecord, 2);
    EXPECT_EQ(battery.lastRecord, 5);
    EXPECT_EQ(battery.firstTime, "2026-04-21 10:00:10");
    EXPECT_EQ(battery.lastTime, "2026-04-21 10:00:40");
    EXPECT_EQ(battery.worstValue, 5.9);
    EXPECT_EQ(battery.worstRecord, 3);
    const LimitExcursion& mode = excursions.Excursions()[1];
    EXPECT_EQ(mode.channel, kOpMode);
    EXPECT_EQ(mode.colour, LimitColour::Yellow);
    EXPECT_EQ(mode.firstRecord, 3);
    EXPECT_EQ(mode.lastRecord, 4);
    const LimitExcursion& again = excursions.Excursions()[2];
    EXPECT_EQ(again.colour, LimitColour::Yellow);
    EXPECT_EQ(again.firstRecord, 7);
    EXPECT_EQ(excursions.WorstColour(), LimitColour::Red);
    // The text writes the worst value with two decimals and the ',' separator. It ends with the
    // bound of the excursion's colour, written without trailing zeros.
    EXPECT_EQ(ExcursionText(battery, limits, ','),
              "red Battery 1 Volt: records 2 to 5, 2026-04-21 10:00:10 to 2026-04-21 10:00:40, worst 5,90 V at "
              "record 3 (red: below 6 V)");
    std::string line;
    // AppendExcursionJsonLine appends one newline-ended JSON object. A state excursion has side
    // "state" and its worst is the raw state number. The two UTC fields restate the timestamps in
    // ISO form with a Z.
    AppendExcursionJsonLine(line, mode, limits);
    EXPECT_EQ(line,
              "{\"channel\": 4, \"name\": \"Op Mode\", \"colour\": \"yellow\", \"side\": \"state\", \"first_record\": 3, "
              "\"last_record\": 4, \"first_timestamp\": \"2026-04-21 10:00:20\", \"last_timestamp\": \"2026-04-21 "
              "10:00:30\", \"first_time_utc\": \"2026-04-21T10:00:20Z\", \"last_time_utc\": \"2026-04-21T10:00:30Z\", "
              "\"worst\": 3, \"worst_record\": 3, \"bound\": \"yellow: state SAVE\"}\n");
}

// An excursion still going on when asked ends at the last record taken, and
// goes on with the records that follow.
TEST(LimitsTest, AnExcursionStillGoingOnEndsAtTheLastRecordTaken) {
    const LimitSet limits = Parsed(R"("Battery 1 Volt": {"red": {"below": 6.0}})");
    LimitExcursions excursions(limits);
    // Reading Excursions between calls to Take shows an open run closed at the latest record
    // taken. Record 4 extends it, and green records 5 and 6 leave it ending at record 4.
    excursions.Take(1, RecordOf("2026-04-21 10:00:00", 7.0));
    excursions.Take(2, RecordOf("2026-04-21 10:00:10", 5.0));
    excursions.Take(3, RecordOf("2026-04-21 10:00:20", 5.5));
    ASSERT_EQ(excursions.Excursions().size(), 1u);
    EXPECT_EQ(excursions.Excursions()[0].firstTime, "2026-04-21 10:00:10");
    EXPECT_EQ(excursions.Excursions()[0].lastTime, "2026-04-21 10:00:20");
    EXPECT_EQ(excursions.Excursions()[0].lastRecord, 3);
    excursions.Take(4, RecordOf("2026-04-21 10:00:30", 5.2));
    EXPECT_EQ(excursions.Excursions()[0].lastTime, "2026-04-21 10:00:30");
    excursions.Take(5, RecordOf("2026-04-21 10:00:40", 7.0));
    excursions.Take(6, RecordOf("2026-04-21 10:00:50", 7.0));
    EXPECT_EQ(excursions.Excursions()[0].lastTime, "2026-04-21 10:00:30");
    EXPECT_EQ(excursions.Excursions()[0].lastRecord, 4);
}

// Builds one telemetry frame, stores it and decodes every channel value from it, returning them
// indexed by channel.
std::array<double, kChannelCount> DecodedWith(const synth::TelemetryFrame& frame) {
    FrameBuffer buffer;
    buffer.Store(frame.Build());
    return DecodeChannelValues(buffer);
}

TEST(LimitsTest, TheShippedLimitsReadWholeSayWhyAndAreRedAtTheEndsOfEachSensorsRange) {
    FileResult result;
    // PELORIN_SOURCE_DIR is a string literal joined to the relative path, so the copy in the
    // source tree is read.
    const auto limits = ReadLimitsFile(PELORIN_SOURCE_DIR "/data/limits.json", &result);
    ASSERT_TRUE(limits.has_value()) << result.Text();
    ASSERT_FALSE(limits->CheckedChannels().empty());
    // Every checked channel must carry a nonempty why.
    for (const std::size_t channel : limits->CheckedChannels()) {
        EXPECT_FALSE(limits->Of(channel).why.empty()) << ChannelTable::At(channel).name;
    }
    // The analogue byte channels: raw 0 and 255 are the ends; one step
    // inside is within the red bounds of the channels that have only those.
    for (std::size_t channel = 6; channel <= 29; ++channel) {
        if (channel == 15 || channel == 16) continue;
        // The sweep takes channel n's raw byte to sit at frame offset n + 6. It sets only that
        // byte and reads the decoded value back, so bounds are checked in the units the decoder
        // produces.
        const auto valueOfRaw = [&](int raw) {
            synth::TelemetryFrame frame;
            frame.Byte(channel + 6, static_cast<std::uint8_t>(raw));
            return DecodedWith(frame)[channel];
        };
        for (const int end : {0, 255}) {
            EXPECT_EQ(limits->Check(channel, valueOfRaw(end)).colour, LimitColour::Red)
                << ChannelTable::At(channel).name << " raw " << end;
        }
        // Channels with yellow bounds may colour raw 1 or 254, so only the channels with red
        // bounds alone must leave those raws within.
        const bool onlyTheEnds = !limits->Of(channel).yellowLow && !limits->Of(channel).yellowHigh;
        for (const int inside : {1, 254}) {
            if (onlyTheEnds) {
                EXPECT_FALSE(limits->Check(channel, valueOfRaw(inside)).Out()) << channel << " " << inside;
            }
        }
    }
    // The magnetorquer currents, 16 bits each.
    for (std::size_t channel = 58; channel <= 60; ++channel) {
        const auto valueOfRaw = [&](int raw) {
            synth::TelemetryFrame frame;
            // Channels 58 to 60 take 16-bit raw words at offsets 73, 75 and 77. Raw 0 and 65535
            // are red, while 1, a middle 30000 and 65534 must all be within.
            frame.U16(73 + 2 * (channel - 58), static_cast<std::uint16_t>(raw));
            return DecodedWith(frame)[channel];
        };
        EXPECT_EQ(limits->Check(channel, valueOfRaw(0)).colour, LimitColour::Red) << channel;
        EXPECT_EQ(limits->Check(channel, valueOfRaw(65535)).colour, LimitColour::Red) << channel;
        EXPECT_FALSE(limits->Check(channel, valueOfRaw(1)).Out()) << channel;
        EXPECT_FALSE(limits->Check(channel, valueOfRaw(30000)).Out()) << channel;
        EXPECT_FALSE(limits->Check(channel, valueOfRaw(65534)).Out()) << channel;
    }
    // Wide bounds of a lithium-ion pack: a healthy one is green.
    EXPECT_FALSE(limits->Check(kBattery1Volt, 7.4).Out());
    EXPECT_FALSE(limits->Check(kBattery1Temp, 20).Out());
    // A temperature of 50 must reach yellow but stop short of red.
    EXPECT_EQ(limits->Check(kBattery1Temp, 50).colour, LimitColour::Yellow);
}

TEST(LimitsTest, TheLimitsFileIsLookedUpBesideAPortableProgramThenTheUsersThenTheShipped) {
    test::TempFolder folder;
    // ChooseLimitsPath takes the program folder, whether the program is portable, the config
    // folder and the shipped path. It picks the first limits.json it finds: in the program folder
    // (only when portable), then in config, then the shipped path as given.
    const std::string program = (folder.Path() / "program").string();
    const std::string config = (folder.Path() / "config").string();
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(config);
    const std::string shipped = "/usr/share/pelorin-telemetry/limits.json";
    EXPECT_EQ(ChooseLimitsPath(program, true, config, shipped), shipped);
    // The files hold only {}, so the choice goes by a file being present, not by its content
    // parsing.
    folder.Write("config/limits.json", "{}");
    EXPECT_EQ(ChooseLimitsPath(program, true, config, shipped), config + "/limits.json");
    folder.Write("program/limits.json", "{}");
    EXPECT_EQ(ChooseLimitsPath(program, true, config, shipped), program + "/limits.json");
    // An installed program's folder is not the user's to put limits in.
    EXPECT_EQ(ChooseLimitsPath(program, false, config, shipped), config + "/limits.json");
    // ShippedLimitsPath derives the shipped path from the program's folder: /usr/bin leads to the
    // share folder under /usr.
    EXPECT_EQ(ShippedLimitsPath("/usr/bin"), shipped);
}

TEST(LimitsTest, AUsersLimitsFileThatLinksToNothingIsChosenAndSaysWhatIsMissing) {
    test::TempFolder folder;
    const std::string program = (folder.Path() / "program").string();
    const std::string config = (folder.Path() / "config").string();
    std::filesystem::create_directories(config);
    const std::string shipped = folder.Write("shipped.json", "{}");
    const std::string link = config + "/limits.json";
    // The link points into a folder that does not exist, so the link itself is present while its
    // target is not.
    std::filesystem::create_symlink(folder.File("unmounted/limits.json"), link);
    // Not the shipped limits in place of the user's.
    EXPECT_EQ(ChooseLimitsPath(program, false, config, shipped), link);
    FileResult result;
    // Reading through the dangling link gives ENOENT, and Text names both the link and the target
    // it points to.
    EXPECT_FALSE(ReadLimitsFile(link, &result).has_value());
    EXPECT_EQ(result.code, ENOENT);
    EXPECT_EQ(result.Text(), link + ": a link to " + folder.File("unmounted/limits.json") +
                                 ", which is missing (a share not mounted?)");
}

}  // namespace
}  // namespace pelorin
