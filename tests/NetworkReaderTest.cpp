/*
 * Tests the readers of network exports (SatNOGS CSV and JSON, and timed or untimed hex lines)
 * alongside KISS captures and server logs. It checks which reader ReaderForFile picks by content,
 * how lines become frames, and how a load orders and merges them. Telemetry builds frames with a
 * chosen marker and source, Hex writes them as exports carry them, and LoadByContent loads through
 * CaptureLoad with no reader named. The checks pin duplicate merging at the earliest reception,
 * export records in time order after capture records with untimed ones first, malformed-line
 * counts and numbers, and read failures. A last test covers TextLineReader on a file that grows
 * after it was opened.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "capture/CaptureReaders.h"
#include "capture/TextLineReader.h"
#include "support/LoadFixture.h"
#include "support/TempFolder.h"
#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

using test::Bytes;
using test::TempFolder;

// The marker lands in payload byte 11 and is read back as Values[5]. source defaults to PELOR, the
// call sign the checks count.
Bytes Telemetry(std::uint8_t marker, std::string_view source = "PELOR") {
    return synth::TelemetryFrame().Byte(11, marker).Build(source);
}

// The frame after its command byte in hex of the given case.
std::string Hex(const Bytes& frame, bool lower = false) {
    // Byte 0 is never written, so an export of an N-byte frame holds N - 1 bytes. Lower case lets
    // a duplicate differ from the others in text only.
    std::string hex;
    for (std::size_t i = 1; i < frame.size(); ++i) hex += HexByte(frame[i]);
    if (lower) {
        for (char& c : hex) c = AsciiLower(c);
    }
    return hex;
}

// Unlike test::LoadFiles, no reader is named, so each file's reader is chosen from its content.
// The report is copied out because the CaptureLoad ends with this function.
test::LoadResult LoadByContent(const std::vector<std::string>& paths) {
    test::LoadResult result;
    CaptureLoad load(*result.workspace, "");
    load.ReadFiles(paths, nullptr);
    result.report = load.Report();
    return result;
}

// Three receptions of frame 1 and one of frame 2, written in each format.
struct FormatCase {
    std::string name;
    std::string reader;
    std::string text;
    // The stations each format names for frame 1, earliest first.
    std::string firstSource;
    // How many distinct stations the record counts; 0 where the format names none and Source falls
    // back to the file name.
    std::int32_t firstStations;
};

std::vector<FormatCase> FormatCases() {
    // Frame 1 is written three times, at 10:30:05, at 10:30:00 in lower case and at 10:30:09;
    // frame 2 once, at 10:31:00. The lower-case copy is the earliest, so it must be taken for the
    // same frame as the others.
    const std::string one = Hex(Telemetry(1));
    const std::string two = Hex(Telemetry(2));
    const std::string oneLower = Hex(Telemetry(1), true);
    const auto jsonObject = [](const std::string& time, const std::string& frame, const std::string& observer) {
        return R"({"sat_id": "XYZ", "norad_cat_id": 99999, "timestamp": ")" + time + R"(", "frame": ")" + frame +
               R"(", "observer": ")" + observer + R"(", "station_id": 22})";
    };
    // CSV with four fields: Station_7 at 10:30:00 and Station_22 at 10:30:05 and 10:30:09 give two
    // stations, earliest first. JSON array: C, B, A. JSON lines: B's 12:30:05+02:00 is 10:30:05
    // UTC, and C at 10:30:00.250 and 10:30:09 counts once, giving C; B. The blank line there is
    // not a malformed line.
    return {
        {"CsvTwoFields", "satnogs-csv",
         "2026-04-21 10:31:00|" + two + "\n2026-04-21 10:30:05|" + one + "\n2026-04-21 10:30:00|" + oneLower +
             "\n2026-04-21 10:30:09|" + one + "\n",
         "", 0},
        {"CsvFourFieldsCrLf", "satnogs-csv",
         "2026-04-21 10:31:00|" + two + "||Station_7-JN58\r\n2026-04-21 10:30:05|" + one +
             "||Station_22-KO04hr\r\n2026-04-21 10:30:00|" + oneLower + "||Station_7-JN58\r\n2026-04-21 10:30:09|" +
             one + "||Station_22-KO04hr\r\n",
         "Station_7-JN58; Station_22-KO04hr", 2},
        {"JsonArray", "satnogs-json",
         "[\n  " + jsonObject("2026-04-21T10:31:00Z", two, "A") + ",\n  " +
             jsonObject("2026-04-21T10:30:05Z", one, "B") + ",\n  " +
             jsonObject("2026-04-21T10:30:00Z", oneLower, "C") + ",\n  " +
             jsonObject("2026-04-21T10:30:09Z", one, "A") + "\n]",
         "C; B; A", 3},
        {"JsonLines", "satnogs-json",
         jsonObject("2026-04-21T10:31:00Z", two, "A") + "\n" + jsonObject("2026-04-21T12:30:05+02:00", one, "B") +
             "\n" + jsonObject("2026-04-21T10:30:00.250Z", oneLower, "C") + "\n\n" +
             jsonObject("2026-04-21T10:30:09Z", one, "C") + "\n",
         "C; B", 2},
        {"HexLinesWithTimes", "hex-lines",
         "2026-04-21T10:31:00Z " + two + "\n2026-04-21T10:30:05Z|" + one + "\n2026-04-21 10:30:00 " + oneLower +
             "\n2026-04-21T10:30:09.5Z " + one + "\n",
         "", 0},
    };
}

class NetworkFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(NetworkFormatTest, OneRecordPerFrameInTimeOrderAtItsEarliestReception) {
    TempFolder folder;
    const std::string path = folder.Write("export.dat", GetParam().text);
    // The reader chosen by content must be the one this case is written for.
    EXPECT_EQ(ReaderForFile(path).name, GetParam().reader);
    const auto result = LoadByContent({path});
    ASSERT_EQ(result.Store().RecordCount(), 2);
    EXPECT_EQ(result.Store().At(1).Values[5], 1);
    // The earliest reception wins, and a fraction of a second such as .250 does not show in the
    // stamp.
    EXPECT_EQ(result.Store().At(1).Timestamp, "2026-04-21 10:30:00");
    EXPECT_EQ(result.Store().At(2).Values[5], 2);
    EXPECT_EQ(result.Store().At(2).Timestamp, "2026-04-21 10:31:00");
    const std::string source = GetParam().firstSource.empty() ? "export.dat" : GetParam().firstSource;
    EXPECT_EQ(result.Store().At(1).Source, source);
    EXPECT_EQ(result.Store().At(1).Stations, GetParam().firstStations);
    // Four receptions are read and two are merged away as duplicates. There is one time stamp per
    // record, and PELOR is counted once per record, not once per reception.
    EXPECT_EQ(result.File().frames, 4);
    EXPECT_EQ(result.File().duplicateFrames, 2);
    EXPECT_EQ(result.File().timestamps, 2);
    EXPECT_EQ(result.File().malformedLines, 0);
    EXPECT_EQ(result.report.CallSigns().at("PELOR"), 2);
    EXPECT_NE(result.report.StatusText().find("passed over: 2 duplicate frames"), std::string::npos)
        << result.report.StatusText();
}

// Each case is named by its name field, which must be a valid test name.
INSTANTIATE_TEST_SUITE_P(Formats, NetworkFormatTest, testing::ValuesIn(FormatCases()),
                         [](const testing::TestParamInfo<FormatCase>& param) { return param.param.name; });

// Lines that hold no frame, each at the line number given, among good ones.
struct MalformedCase {
    std::string name;
    std::string text;
    std::vector<std::int64_t> lines;
};

std::vector<MalformedCase> MalformedCases() {
    const std::string good = Hex(Telemetry(1));
    const std::string other = Hex(Telemetry(2));
    const std::string time = "2026-04-21 10:30:00|";
    const auto object = [](const std::string& fields) { return "{" + fields + "}\n"; };
    const std::string okJson = R"("timestamp": "2026-04-21T10:30:00Z", "frame": ")" + good + R"(")";
    return {
        {"CsvOddHex", time + good + "\n" + time + good.substr(1) + "\n", {2}},
        {"CsvNotHex", time + good + "\n" + time + "ZZ" + other + "\n", {2}},
        {"CsvEmptyHex", time + good + "\n" + time + "\n", {2}},
        {"CsvBadTimes",
         time + good + "\n2026-02-30 10:30:00|" + other + "\n2026-04-21 24:00:00|" + other + "\n21.04.2026 10:30|" +
             other + "\n",
         {2, 3, 4}},
        {"CsvFieldCounts",
         time + good + "\n" + time + other + "|x\n" + time + other + "|||x\n" + time + other + "||x|y|z\n",
         {2, 3, 4}},
        // The last line has no LF and is read all the same.
        {"CsvOverlongLine", time + good + "\n" + time + std::string(70000, 'A') + "\n" + time + "XYZ", {2, 3}},
        {"JsonLines",
         object(okJson) + object(R"("timestamp": "2026-04-21T10:30:00Z")") + "[1, 2]\n" +
             object(R"("timestamp": "yesterday", "frame": ")" + other + R"(")") + R"({"frame": "AB", )" + "\n" +
             object(R"("timestamp": 5, "frame": ")" + other + R"(")") + "42\n" +
             object(R"("timestamp": "2026-04-21T10:30:00Z", "frame": "A")"),
         {2, 3, 4, 5, 6, 7, 8}},
        {"JsonArrayBadElements",
         "[\n{" + okJson + "},\n" + R"({"timestamp": "2026-04-21T10:30:00Z", "frame": null},)" + "\n\"text\",\n" +
             R"({"timestamp": "2026-04-21T10:30:00Z", "frame": {"hex": "AB"}})" + "\n]\n",
         {3, 4, 5}},
        {"HexLines", "2026-04-21T10:30:00Z " + good + "\nnot-a-time " + other + "\n" + other + "Q\n", {2, 3}},
    };
}

class MalformedLineTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLineTest, AreCountedWithTheirNumbersAndTheGoodLinesRead) {
    TempFolder folder;
    const std::string path = folder.Write("export", GetParam().text);
    const auto result = LoadByContent({path});
    EXPECT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Values[5], 1);
    // Malformed lines are passed over like frames, so all three counts equal the number of listed
    // lines.
    EXPECT_EQ(result.File().malformedLineNumbers, GetParam().lines);
    EXPECT_EQ(result.File().malformedLines, static_cast<std::int64_t>(GetParam().lines.size()));
    EXPECT_EQ(result.File().PassedOverFrames(), static_cast<std::int64_t>(GetParam().lines.size()));
    std::string numbers;
    for (const std::int64_t line : GetParam().lines) numbers += (numbers.empty() ? "" : ", ") + std::to_string(line);
    // Matches the summary's wording: one line gives "1 malformed line (2)", three give "3
    // malformed lines (2, 3, 4)".
    const std::string told = GetParam().lines.size() == 1 ? "1 malformed line (" + numbers + ")"
                                                          : std::to_string(GetParam().lines.size()) +
                                                                " malformed lines (" + numbers + ")";
    EXPECT_NE(result.report.SummaryText().find("passed over: " + told + "\n"), std::string::npos)
        << result.report.SummaryText();
}

INSTANTIATE_TEST_SUITE_P(Lines, MalformedLineTest, testing::ValuesIn(MalformedCases()),
                         [](const testing::TestParamInfo<MalformedCase>& param) { return param.param.name; });

TEST(NetworkReaderTest, ListsTheFirstTenMalformedLinesOnly) {
    TempFolder folder;
    std::string text = "2026-04-21 10:30:00|" + Hex(Telemetry(1)) + "\n";
    for (int line = 2; line <= 13; ++line) text += "2026-04-21 10:30:00|XY\n";
    const auto result = LoadByContent({folder.Write("export.csv", text)});
    EXPECT_EQ(result.File().malformedLines, 12);
    EXPECT_NE(result.report.StatusText().find("12 malformed lines (2, 3, 4, 5, 6, 7, 8, 9, 10, 11, ...)"),
              std::string::npos)
        << result.report.StatusText();
}

TEST(NetworkReaderTest, OtherStationsFramesAndShortFramesAreCountedAsInACapture) {
    TempFolder folder;
    const Bytes whole = Telemetry(3);
    const std::string text = "2026-04-21 10:30:00|" + Hex(Telemetry(1, "QL1ABC")) + "\n2026-04-21 10:30:01|" +
                             Hex(Bytes(whole.begin(), whole.begin() + 60)) + "\n2026-04-21 10:30:02|" + Hex(whole) +
                             "\n2026-04-21 10:30:03|00\n";
    const auto result = LoadByContent({folder.Write("export.csv", text)});
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Timestamp, "2026-04-21 10:30:02");
    EXPECT_EQ(result.report.CallSigns().at("QL1ABC"), 1);
    EXPECT_EQ(result.File().shortTelemetryFrames, 1);
    EXPECT_EQ(result.File().shortDataFrames, 1);
    EXPECT_EQ(result.File().frames, 4);
}

TEST(NetworkReaderTest, AKissCaptureAsReadThenTheExportsInTimeOrder) {
    TempFolder folder;
    Bytes capture;
    // The stamp frame comes before frame 1 only, yet the expected list gives both capture records
    // its time.
    synth::AppendKiss(capture, synth::TimestampFrame("2026-04-21 09:00:00"));
    synth::AppendKiss(capture, Telemetry(1));
    synth::AppendKiss(capture, Telemetry(2));
    const std::string kiss = folder.Write("a-pass.kss", capture);
    const std::string csv = folder.Write("b-network.csv", "2026-04-21 10:30:00|" + Hex(Telemetry(3)) +
                                                              "||Station_7-JN58\n2026-04-21 10:29:00|" +
                                                              Hex(Telemetry(2)) + "||Station_8-JN59\n");
    const std::string hex = folder.Write("c-untimed.txt", Hex(Telemetry(4)) + "\n");
    const auto result = LoadByContent({kiss, csv, hex});
    // Five records, because the CSV copy of frame 2 is kept apart from the capture's copy.
    ASSERT_EQ(result.Store().RecordCount(), 5);
    struct Expected {
        double marker;
        std::string stamp;
        std::string source;
    };
    // The exports' frames in time order over both files: the one without
    // a time first.
    const Expected expected[] = {{1, "2026-04-21 09:00:00", "a-pass.kss"},
                                 {2, "2026-04-21 09:00:00", "a-pass.kss"},
                                 {4, "", "c-untimed.txt"},
                                 {2, "2026-04-21 10:29:00", "Station_8-JN59"},
                                 {3, "2026-04-21 10:30:00", "Station_7-JN58"}};
    for (std::int32_t record = 1; record <= 5; ++record) {
        const Expected& want = expected[record - 1];
        EXPECT_EQ(result.Store().At(record).Values[5], want.marker) << record;
        EXPECT_EQ(result.Store().At(record).Timestamp, want.stamp) << record;
        EXPECT_EQ(result.Store().At(record).Source, want.source) << record;
    }
    // Duplicates are merged among exports, not with a capture.
    EXPECT_EQ(result.File(1).duplicateFrames, 0);
    // The untimed file gives no stamps, so it counts none.
    EXPECT_EQ(result.File(2).timestamps, 0);
}

TEST(NetworkReaderTest, CapturesAndServerLogsAreNeverTakenForExports) {
    TempFolder folder;
    const std::string pelorHex = Hex(Telemetry(1));
    const Bytes serverFrame = Telemetry(1, "QQ0AB");
    // A server log line of the same frame, made by ServerLogHex from all but byte 0.
    const std::string serverHex = synth::ServerLogHex(Bytes(serverFrame.begin() + 1, serverFrame.end()));
    const std::string foreignHex = Hex(Telemetry(1, "QL1ABC"));
    struct Case {
        std::string text;
        std::string reader;
    };
    // Each text is written to the same file name in turn. Timed lines that hold only other
    // stations' frames, or any line in ServerLogHex form, make a server log. Plain timed lines
    // with a PELOR frame, or an untimed PELOR line, make hex lines. A CSV or JSON frame list keeps
    // its format even for a foreign frame. Text that fits no format, and an empty file, fall back
    // to kiss.
    const Case cases[] = {
        {test::ReadFileBytes(PELORIN_SAMPLES_DIR "/pelorin-pass.kss"), "kiss"},
        {test::ReadFileBytes(PELORIN_SAMPLES_DIR "/pelorin-server.log"), "server-log"},
        {"2026-04-21 10:30:00 " + foreignHex + "\n2026-04-21 10:30:10 " + serverHex + "\n", "server-log"},
        {"2026-04-21 10:30:00 " + foreignHex + "\n2026-04-21 10:30:10 " + pelorHex + "\n", "hex-lines"},
        {"2026-04-21 10:30:00 " + pelorHex + "\n2026-04-21 10:30:10 " + serverHex + "\n", "server-log"},
        {"2026-04-21 10:30:00 " + foreignHex + "\n", "server-log"},
        {pelorHex + "\n", "hex-lines"},
        {"2026-04-21 10:30:00|" + pelorHex + "\n", "satnogs-csv"},
        {"[{\"frame\": \"" + pelorHex + "\"}]", "satnogs-json"},
        {"2026-04-21 10:30:00|" + foreignHex + "\n", "satnogs-csv"},
        {"{\"name\": \"conf\"}\n", "kiss"},
        {"hello world\n", "kiss"},
        {"", "kiss"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReaderForFile(folder.Write("file", c.text)).name, c.reader) << c.text.substr(0, 60);
    }
}

TEST(NetworkReaderTest, TextOfNoKnownFormatIsToldAndNotRead) {
    TempFolder folder;
    // The previous test has ReaderForFile fall back to kiss for such text, yet loading it reports
    // EINVAL instead of reading it as a capture. A "|" line without valid hex is not enough to
    // make a CSV.
    const std::string texts[] = {
        "hello world\n",
        "{\"name\": \"conf\"}\n",
        "2026-04-21 10:30:00|not hex\n2026-04-21 10:30:10|ZZ\n",
        // A frame line too far down a text to make it an export.
        [] {
            std::string notes;
            // Nine lines of notes put the frame line tenth.
            for (int line = 0; line < 9; ++line) notes += "notes of the pass, line " + std::to_string(line) + "\n";
            return notes + Hex(Telemetry(1)) + "\n";
        }(),
    };
    for (const std::string& text : texts) {
        const std::string path = folder.Write("notes.txt", text);
        const auto result = LoadByContent({path});
        EXPECT_EQ(result.File().readFailure.code, EINVAL) << text.substr(0, 40);
        EXPECT_EQ(result.File().readFailure.what, "looks like text but matches no known format") << text.substr(0, 40);
        EXPECT_TRUE(result.report.AnyFileUnread());
        EXPECT_EQ(result.Store().RecordCount(), 0);
    }
    // An answer of the API without frames is an export, not unknown text.
    const auto noFrames = LoadByContent({folder.Write("none.json", "[ ]\n")});
    // An empty JSON array is an export with zero frames and no failure.
    EXPECT_TRUE(noFrames.File().readFailure.Ok());
    EXPECT_EQ(noFrames.File().frames, 0);
    // Bytes that are no text stay a capture with nothing in it, as before.
    const auto binary = LoadByContent({folder.Write("noise.kss", std::string("\x01\x02\x00\x7F\x10", 5))});
    EXPECT_TRUE(binary.File().readFailure.Ok());
    EXPECT_EQ(binary.File().skippedBytes, 5u);
}

// Whether the bad value stands in the time, the frame or another field,
// only its object is lost, counted with the line it begins on.
TEST(NetworkReaderTest, ABadValueInAJsonArrayLosesOnlyItsObject) {
    TempFolder folder;
    // Time and frame go in raw, so a case can put a bare word, NaN or a non-string there; the
    // observer is always quoted.
    const auto object = [](std::string time, std::string frame, std::string observer) {
        return R"({"timestamp": )" + time + R"(, "frame": )" + frame + R"(, "observer": ")" + observer + "\"}";
    };
    const std::string time = "\"2026-04-21T10:30:00Z\"";
    const std::string one = "\"" + Hex(Telemetry(1)) + "\"";
    const std::string two = "\"" + Hex(Telemetry(2)) + "\"";
    const std::string three = "\"" + Hex(Telemetry(3)) + "\"";
    const std::string tooLong = "\"" + std::string(70000, 'A') + "\"";
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::int64_t> lines;
    };
    const Case cases[] = {
        {"Latin1AndNaN",
         "[\n" + object(time, one, "A") + ",\n" + object(time, two, "Jos\xE9") + ",\n" + object("NaN", two, "B") +
             ",\n" + object(time, three, "C") + "\n]\n",
         {3, 4}},
        {"SyntaxError",
         "[\n" + object(time, one, "A") + ",\n{\"timestamp\": oops}\n, " + object(time, three, "C") + "]\n", {3}},
        {"OneLine",
         "[" + object(time, one, "A") + ", " + object(time, "\"A\xC0\"", "B") + ", [1, 2], " + object(time, three, "C") +
             "]",
         {1, 1}},
        {"OverlongObject", "[\n" + object(time, one, "A") + ",\n" + object(time, tooLong, "B") + ",\n" +
                               object(time, three, "C") + "\n]\n",
         {3}},
        {"UnclosedArray", "[\n" + object(time, one, "A") + ",\n" + object(time, three, "C") + ",\n{\"timestamp\"",
         {4}},
    };
    for (const Case& c : cases) {
        const auto result = test::LoadFiles({folder.Write("frames.json", c.text)}, "satnogs-json");
        ASSERT_EQ(result.Store().RecordCount(), 2) << c.name;
        EXPECT_EQ(result.Store().At(1).Values[5], 1) << c.name;
        EXPECT_EQ(result.Store().At(2).Values[5], 3) << c.name;
        EXPECT_EQ(result.File().malformedLineNumbers, c.lines) << c.name;
        EXPECT_TRUE(result.File().readFailure.Ok()) << c.name;
    }
}

// /proc/self/mem is a regular file whose first read fails (EIO): a read
// that breaks off after the file was opened.
TEST(NetworkReaderTest, AReadThatFailsIsToldByEveryNetworkReader) {
    // On Linux this path opens as a regular file, so each reader gets past opening and then meets
    // the failing read.
    const std::string brokenFile = "/proc/self/mem";
    for (const std::string_view reader : {"satnogs-csv", "satnogs-json", "hex-lines"}) {
        const auto result = test::LoadFiles({brokenFile}, reader);
        EXPECT_EQ(result.File().readFailure.code, EIO) << reader;
        EXPECT_TRUE(result.report.AnyFileUnread()) << reader;
    }
}

TEST(NetworkReaderTest, AnExportOfTwentyThousandFramesIsOrderedAndMerged) {
    TempFolder folder;
    // Written newest first, every frame twice: 10000 records in time order.
    std::string text;
    // Newest first, so the reader must sort. U16 at offset 0 gives every frame different bytes.
    for (int frame = 9999; frame >= 0; --frame) {
        const std::string hex = Hex(synth::TelemetryFrame().U16(0, static_cast<std::uint16_t>(frame)).Build());
        const std::string stamp = StampOfMicroseconds((1776767400LL + frame) * 1000000);
        // substr(0, 17) keeps the stamp through its minutes, so the Early line is the same frame
        // at second 00 of that minute, never later than Late. Where the seconds are already 00 the
        // two share a time, and the Source must still read Early; Late.
        text += stamp.substr(0, 17) + "00|" + hex + "||Early\n" + stamp + "|" + hex + "||Late\n";
    }
    const auto result = LoadByContent({folder.Write("year.csv", text)});
    ASSERT_EQ(result.Store().RecordCount(), 10000);
    // One duplicate per frame: 20000 lines make 10000 records.
    EXPECT_EQ(result.File().duplicateFrames, 10000);
    std::int64_t before = 0;
    for (std::int32_t record = 1; record <= 10000; ++record) {
        const auto time = StampMicroseconds(result.Store().At(record).Timestamp);
        ASSERT_TRUE(time.has_value());
        // Records must never go back in time.
        EXPECT_LE(before, *time);
        before = *time;
        EXPECT_EQ(result.Store().At(record).Source, "Early; Late");
    }
}

TEST(NetworkReaderTest, DuplicatesAcrossTheExportsOfALoadMergeAndAllComeInTimeOrder) {
    TempFolder folder;
    const std::string north = folder.Write("a-north.csv", "2026-04-21 10:30:05|" + Hex(Telemetry(1)) +
                                                              "||Station_A\n2026-04-21 10:32:00|" +
                                                              Hex(Telemetry(3)) + "||Station_A\n");
    const std::string south = folder.Write("b-south.txt", "2026-04-21T10:31:00Z " + Hex(Telemetry(2)) +
                                                              "\n2026-04-21T10:30:00Z " + Hex(Telemetry(1)) + "\n");
    Bytes capture;
    synth::AppendKiss(capture, synth::TimestampFrame("2026-04-21 09:00:00"));
    synth::AppendKiss(capture, Telemetry(9));
    const std::string pass = folder.Write("c-pass.kss", capture);
    // The capture file is read last, yet its record comes first in the expected list, ahead of
    // every export record.
    const auto result = LoadByContent({north, south, pass});
    struct Expected {
        double marker;
        std::string stamp;
        std::string source;
        std::int32_t stations;
    };
    // Frame 1's record takes south's 10:30:00, its earliest reception, but keeps north's Source
    // and one station, because south's hex lines name no station.
    const Expected expected[] = {{9, "2026-04-21 09:00:00", "c-pass.kss", 0},
                                 {1, "2026-04-21 10:30:00", "Station_A", 1},
                                 {2, "2026-04-21 10:31:00", "b-south.txt", 0},
                                 {3, "2026-04-21 10:32:00", "Station_A", 1}};
    ASSERT_EQ(result.Store().RecordCount(), 4);
    for (std::int32_t record = 1; record <= 4; ++record) {
        const Expected& want = expected[record - 1];
        EXPECT_EQ(result.Store().At(record).Values[5], want.marker) << record;
        EXPECT_EQ(result.Store().At(record).Timestamp, want.stamp) << record;
        EXPECT_EQ(result.Store().At(record).Source, want.source) << record;
        EXPECT_EQ(result.Store().At(record).Stations, want.stations) << record;
    }
    // Each file counts the frames read from it; a record counts where its frame was first read.
    EXPECT_EQ(result.File(0).frames, 2);
    EXPECT_EQ(result.File(0).records, 2);
    EXPECT_EQ(result.File(0).duplicateFrames, 0);
    EXPECT_EQ(result.File(1).frames, 2);
    EXPECT_EQ(result.File(1).records, 1);
    EXPECT_EQ(result.File(1).duplicateFrames, 1);
    EXPECT_EQ(result.File(1).timestamps, 1);
    // Four distinct frames (1, 2, 3 and 9), each counted once.
    EXPECT_EQ(result.report.CallSigns().at("PELOR"), 4);
    EXPECT_NE(result.report.StatusText().find("passed over: 1 duplicate frame"), std::string::npos)
        << result.report.StatusText();
    // The dump shows the frames as the records come.
    const std::string& dump = result.Shared().DumpText;
    // Three characters per frame byte plus two per line, one line per record, in record order.
    const std::size_t line = Telemetry(1).size() * 3 + 2;
    ASSERT_EQ(dump.size(), 4 * line);
    for (std::size_t record = 0; record < 4; ++record) {
        // The marker is payload byte 11, frame byte 28.
        const std::string marker = HexByte(static_cast<std::uint8_t>(expected[record].marker));
        // Byte 28 of a line starts 28 * 3 characters in.
        EXPECT_EQ(dump.substr(record * line + 28 * 3, 2), marker) << record;
    }
}

TEST(NetworkReaderTest, FramesWithoutATimeComeFirstInTheOrderTheyWereRead) {
    TempFolder folder;
    // Forty untimed frames in the first file after a timed one, five in the second.
    std::string first = "2026-04-21T10:00:00Z " + Hex(Telemetry(200)) + "\n";
    for (int marker = 0; marker < 40; ++marker) first += Hex(Telemetry(static_cast<std::uint8_t>(marker))) + "\n";
    std::string second;
    for (int marker = 40; marker < 45; ++marker) second += Hex(Telemetry(static_cast<std::uint8_t>(marker))) + "\n";
    const auto result = LoadByContent({folder.Write("a.txt", first), folder.Write("b.txt", second)});
    // 46 records: the 45 untimed frames in read order across both files, then the timed frame 200.
    ASSERT_EQ(result.Store().RecordCount(), 46);
    for (std::int32_t record = 1; record <= 45; ++record) {
        EXPECT_EQ(result.Store().At(record).Values[5], record - 1) << record;
        EXPECT_EQ(result.Store().At(record).Timestamp, "") << record;
        EXPECT_EQ(result.Store().At(record).Source, record <= 40 ? "a.txt" : "b.txt") << record;
    }
    EXPECT_EQ(result.Store().At(46).Values[5], 200);
}

TEST(NetworkReaderTest, AFrameOfFourteenBytesNamesItsSource) {
    struct Case {
        std::size_t length;
        std::int64_t shortDataFrames;
        std::int64_t shortTelemetryFrames;
    };
    // Hex drops byte 0, so the export holds 12 or 13 bytes. 12 bytes make a short data frame whose
    // call sign goes uncounted; 13 bytes make a short telemetry frame that names PELOR.
    for (const Case& c : {Case{13, 1, 0}, Case{14, 0, 1}}) {
        TempFolder folder;
        Bytes frame = Telemetry(1);
        frame.resize(c.length);
        const std::string text = "2026-04-21T10:30:00Z " + Hex(frame) + "\n";
        const auto result = LoadByContent({folder.Write("export.txt", text)});
        EXPECT_EQ(result.File().shortDataFrames, c.shortDataFrames) << c.length;
        EXPECT_EQ(result.File().shortTelemetryFrames, c.shortTelemetryFrames) << c.length;
        EXPECT_EQ(result.report.CallSigns().contains("PELOR"), c.shortDataFrames == 0) << c.length;
    }
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST(TextLineReaderTest, AFileThatGrowsAfterItWasOpenedIsReadWholeWithItsLongLines) {
    // The buffer is sized to the file when it is opened: a line written
    // later, longer than that, still comes whole.
    test::TempFolder folder;
    const std::string path = folder.Write("growing.txt", "ab");
    // The two-byte file is opened before the append below.
    InputFile input(path);
    TextLineReader lines(input);
    const std::string longLine(9000, 'x');
    // Appends 9000 x characters, then "\nlast\n". The first line, "ab" plus the 9000 x characters,
    // must come whole and must not be flagged overlong.
    std::ofstream(path, std::ios::app) << longLine << "\nlast\n";
    const auto first = lines.Next();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->overlong);
    EXPECT_EQ(first->text, "ab" + longLine);
    const auto second = lines.Next();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->text, "last");
    // After "last" and its LF the reader gives no further line.
    EXPECT_FALSE(lines.Next().has_value());
}

}  // namespace
}  // namespace pelorin
