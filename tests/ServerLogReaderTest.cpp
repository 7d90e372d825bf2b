/*
 * Tests the server-log reader, which reads lines of a timestamp, a space and a hex frame into
 * telemetry records. It covers which line endings count, unended and overlong last lines, escape
 * pairs in the hex, upper-case digits, the packet log and dump text, lines that give no record, a
 * missing file and the bundled sample. Each test writes a text to server.log and loads it through
 * LoadFiles with the "server-log" reader.
 */
#include <gtest/gtest.h>

#include "capture/CaptureReaders.h"
#include "capture/ServerLogReader.h"
#include "support/LoadFixture.h"

namespace pelorin {
namespace {

using synth::ServerLogHex;
using synth::TelemetryFrame;
using test::Bytes;
using test::TempFolder;

// The frame of a telemetry line, without the command byte.
Bytes LineFrame(std::uint8_t marker) {
    // Byte 11 carries the marker, which the tests read back as channel 5. The leading command byte
    // is dropped because a line holds the frame without it.
    Bytes frame = TelemetryFrame().Byte(11, marker).Build("QQ0AB");
    frame.erase(frame.begin());
    return frame;
}

std::string Line(const std::string& stamp, const Bytes& frame) { return stamp + " " + ServerLogHex(frame); }

// Every call writes the same server.log, so each case replaces the previous text before loading.
test::LoadResult LoadLog(const TempFolder& folder, const std::string& text, const std::string& packetLog = "") {
    return test::LoadFiles({folder.Write("server.log", text)}, "server-log", packetLog);
}

TEST(ServerLogReaderTest, ReadsOnlyLinesEndedByLineFeed) {
    TempFolder folder;
    // Only the fourth line lacks a line end. The CRLF line still yields its timestamp without the
    // CR.
    const std::string text = Line("2016-04-21 10:20:30", LineFrame(1)) + "\n" +
                             Line("2016-04-21 10:20:40", LineFrame(2)) + "\r\n" +
                             Line("2016-04-21 10:20:50", LineFrame(3)) + "\n" +
                             Line("2016-04-21 10:21:00", LineFrame(4));
    const auto result = LoadLog(folder, text);
    ASSERT_EQ(result.Store().RecordCount(), 3);
    EXPECT_EQ(result.Store().At(1).Timestamp, "2016-04-21 10:20:30");
    EXPECT_EQ(result.Store().At(2).Timestamp, "2016-04-21 10:20:40");
    EXPECT_EQ(result.Store().At(3).Values[5], 3);
    EXPECT_EQ(result.File().frames, 3);
}

// A log still being written ends in half a line, however long: it is not
// read, not even counted as a line too long for a frame.
TEST(ServerLogReaderTest, AnUnendedLastLineIsNotReadNorCountedWhenOverlong) {
    TempFolder folder;
    const std::string ended = Line("2016-04-21 10:20:30", LineFrame(1)) + "\n";
    // 3 << 20 gives 3,145,728 digits after the stamp.
    const std::string overlong = "2016-04-21 10:20:40 " + std::string(std::size_t{3} << 20, '7');
    struct Case {
        std::string name;
        std::string text;
        std::int64_t frames;
        std::int64_t overlongLines;
    };
    // An ended overlong line counts as a frame and as overlong, but gives no record. Left unended,
    // it is not counted at all. An unended valid line after it is likewise ignored.
    const Case cases[] = {
        {"UnendedOverlong", ended + overlong, 1, 0},
        {"EndedOverlong", ended + overlong + "\n", 2, 1},
        {"EndedOverlongThenUnended", ended + overlong + "\n" + Line("2016-04-21 10:21:00", LineFrame(2)), 2, 1},
    };
    for (const Case& c : cases) {
        const auto result = LoadLog(folder, c.text);
        ASSERT_EQ(result.Store().RecordCount(), 1) << c.name;
        EXPECT_EQ(result.Store().At(1).Values[5], 1) << c.name;
        EXPECT_EQ(result.File().frames, c.frames) << c.name;
        EXPECT_EQ(result.File().overlongLines, c.overlongLines) << c.name;
    }
}

// The lines the reader takes are those by which the file was recognised as
// a server log: after a byte order mark, and ended by CR alone as well.
TEST(ServerLogReaderTest, ReadsTheLinesItWasRecognisedBy) {
    TempFolder folder;
    const std::string first = Line("2016-04-21 10:20:30", LineFrame(1));
    const std::string second = Line("2016-04-21 10:20:40", LineFrame(2));
    // Once with a byte order mark and LF endings, once with CR alone.
    for (const std::string& text : {"\xEF\xBB\xBF" + first + "\n" + second + "\n", first + "\r" + second + "\r"}) {
        const std::string path = folder.Write("server.log", text);
        // Recognition must pick this reader first, so both tests agree on what a line is.
        ASSERT_EQ(ReaderForFile(path).name, "server-log");
        const auto result = test::LoadFiles({path}, "server-log");
        ASSERT_EQ(result.Store().RecordCount(), 2);
        EXPECT_EQ(result.Store().At(1).Timestamp, "2016-04-21 10:20:30");
        EXPECT_EQ(result.Store().At(2).Values[5], 2);
        EXPECT_EQ(result.File().frames, 2);
    }
}

TEST(ServerLogReaderTest, KeepsCharactersThatOnlyLookLikeAnEscapeAcrossPairs) {
    TempFolder folder;
    // The text 0DBDD0 contains DBDD across byte boundaries. Reading the digits two at a time keeps
    // it as three plain bytes, and channel 0 reads 0x0DBDD000.
    Bytes frame = LineFrame(0);
    // Payload byte k stands at k + 16 without the command byte.
    frame[16] = 0x0D;  // payload bytes 0 to 2: the characters 0DBDD0
    frame[17] = 0xBD;
    frame[18] = 0xD0;
    const auto result = LoadLog(folder, Line("2016-04-21 10:20:30", frame) + "\n");
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Values[0], 0x0DBDD000);
}

TEST(ServerLogReaderTest, UndoesEscapesPairByPair) {
    TempFolder folder;
    // DB DC is written escaped, as three bytes. Undoing it pair by pair restores channel 1 as
    // 0xDBDC, and C0 at payload 10 comes back as channel 4.
    Bytes frame = LineFrame(0);
    frame[20] = 0xDB;  // payload 4 and 5: DB DD DC in the text
    frame[21] = 0xDC;
    frame[26] = 0xC0;  // payload 10
    const auto result = LoadLog(folder, Line("2016-04-21 10:20:30", frame) + "\n");
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Values[1], 0xDBDC);
    EXPECT_EQ(result.Store().At(1).Values[4], 0xC0);
}

TEST(ServerLogReaderTest, TelemetryHeaderNeedsUpperCaseDigits) {
    TempFolder folder;
    std::string hex = ServerLogHex(LineFrame(1));
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto result = LoadLog(folder, "2016-04-21 10:20:30 " + hex + "\n");
    EXPECT_EQ(result.Store().RecordCount(), 0);
}

// Each frame byte takes three characters in the dump, plus four for its start and line end. An
// n-byte frame therefore gives 3n + 4 characters. The packet log holds C0, a zero byte, the line's
// frame, then C0 and CRLF.
TEST(ServerLogReaderTest, HexLineBeginsWithC0AndPacketLogHoldsTheLinesFrame) {
    TempFolder folder;
    const std::string log = folder.File("packet.txt");
    const Bytes frame = LineFrame(7);
    const auto result = LoadLog(folder, Line("2016-04-21 10:20:30", frame) + "\n", log);
    ASSERT_EQ(result.Store().RecordCount(), 1);
    const std::string& dump = result.Shared().DumpText;
    EXPECT_EQ(dump.substr(0, 9), "C0 A2 A2 ");
    EXPECT_EQ(dump.size(), 2 + frame.size() * 3 + 2);
    EXPECT_EQ(dump.substr(dump.size() - 4), "00\r\n");
    const std::string expected = std::string("\xC0") + '\0' + std::string(frame.begin(), frame.end()) + "\xC0\r\n";
    EXPECT_EQ(test::ReadFileBytes(log), expected);
}

TEST(ServerLogReaderTest, ShortAndForeignLinesBecomeNoRecord) {
    TempFolder folder;
    // A 60-byte frame is counted as short telemetry, the QL1ABC frame is tallied under its call
    // sign, and the garbage, empty and NUL lines give nothing. All five ended lines count as
    // frames.
    Bytes shortFrame = LineFrame(1);
    shortFrame.resize(60);
    Bytes foreign = TelemetryFrame().Build("QL1ABC");
    foreign.erase(foreign.begin());
    const std::string text = Line("2016-04-21 10:20:30", shortFrame) + "\n" +
                             Line("2016-04-21 10:20:40", foreign) + "\n" + "garbage\n" + "\n" +
                             std::string("2016-04-21 10:20:50 ") + std::string(300, '\0') + "\n";
    const auto result = LoadLog(folder, text);
    EXPECT_EQ(result.Store().RecordCount(), 0);
    EXPECT_EQ(result.File().shortTelemetryFrames, 1);
    EXPECT_EQ(result.report.CallSigns().at("QL1ABC"), 1);
    EXPECT_EQ(result.File().frames, 5);
}

TEST(ServerLogReaderTest, KeepsTheDumpOfFilesReadBeforeAndReportsAMissingFile) {
    TempFolder folder;
    auto workspace = std::make_unique<TelemetryWorkspace>();
    workspace->Shared.DumpText = "older\r\n";
    const std::string missing = folder.File("none.log");
    // The missing file is recorded as ENOENT, and loading does not create it.
    const auto result = test::LoadFiles({missing}, "server-log", "", std::move(workspace));
    // The dump holds the frames of the whole load; a new load starts it anew.
    EXPECT_EQ(result.Shared().DumpText, "older\r\n");
    EXPECT_EQ(result.File().readFailure.code, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(ServerLogReaderTest, SampleServerLogDecodes) {
    // The bundled sample must give five records, the first stamped as shown.
    const auto result = test::LoadFiles({PELORIN_SAMPLES_DIR "/pelorin-server.log"}, "server-log");
    EXPECT_EQ(result.Store().RecordCount(), 5);
    EXPECT_EQ(result.Store().At(1).Timestamp, "2026-04-21 10:30:00");
}

}  // namespace
}  // namespace pelorin
