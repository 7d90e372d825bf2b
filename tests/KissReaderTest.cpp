/*
 * Tests the KISS capture path. KissDeframer cuts a byte stream into frames at FEND bytes, undoes
 * FESC escapes and asks its sink how many leading bytes of each frame to keep, while reporting the
 * frame's full length. The load helpers built on it turn frames from the expected source call sign
 * into records, carry timestamps, write a hex dump and a packet log, and count the frames they
 * pass over in a report. Deframer tests feed the same stream at every split point or in random
 * chunks and compare with a plain byte-by-byte reference. Load tests write synthetic frames to
 * temporary files and check store counts, per-file counters, dump text and log bytes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "capture/KissDeframer.h"
#include "telemetry/FrameDump.h"
#include "telemetry/TextHelpers.h"
#include "support/LoadFixture.h"
#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

using synth::KissEncode;
using synth::TelemetryFrame;
using synth::TimestampFrame;
using test::Bytes;
using test::Join;
using test::LoadCapture;
using test::TempFolder;

// The KISS frame delimiter. The escape bytes 0xDB (FESC), 0xDC (TFEND) and 0xDD (TFESC) appear as
// plain numbers below.
constexpr std::uint8_t FEND = 0xC0;

// A telemetry frame whose "Last Command" byte tells frames apart.
Bytes Telemetry(std::uint8_t marker) { return TelemetryFrame().Byte(11, marker).Build(); }

// Adds a FEND on each side and escapes nothing, so the frame's bytes go into the stream as they
// are.
Bytes Framed(const Bytes& frame) { return Join({{FEND}, frame, {FEND}}); }

// Records what the deframer hands over: the kept bytes of each frame and, separately,
// frame.length. The length stays the full unescaped length even when fewer bytes were kept.
class RecordingSink : public KissFrameSink {
public:
    // The offered head is ignored; keepWhole alone picks between the largest keep length and only
    // the head length.
    std::size_t BytesToKeep(std::span<const std::uint8_t>) override {
        return keepWhole ? KissDeframer::kMaxKeptLength : KissDeframer::kHeadLength;
    }
    void OnFrame(const KissFrame& frame) override {
        frames.emplace_back(frame.bytes.begin(), frame.bytes.end());
        lengths.push_back(frame.length);
    }
    bool keepWhole = true;
    std::vector<Bytes> frames;
    std::vector<std::size_t> lengths;
};

// what labels failure messages, stream is the raw input, and frames lists the expected bytes of
// each delivered frame in order.
struct DeframeCase {
    const char* what;
    Bytes stream;
    std::vector<Bytes> frames;
};

class KissDeframerTest : public testing::TestWithParam<DeframeCase> {};

// Splitting at every point from 0 to the stream size, with an empty first or second chunk at the
// ends, checks that a half-read frame and a pending escape both survive from one Feed call to the
// next. Finish must deliver a frame that the stream's end cut off.
TEST_P(KissDeframerTest, CutsAndUnescapesWhateverTheChunkBoundaries) {
    const DeframeCase& c = GetParam();
    // Every split point of the stream gives the same frames.
    for (std::size_t split = 0; split <= c.stream.size(); ++split) {
        RecordingSink sink;
        KissDeframer deframer(sink);
        deframer.Feed(std::span(c.stream).first(split));
        deframer.Feed(std::span(c.stream).subspan(split));
        deframer.Finish();
        EXPECT_EQ(sink.frames, c.frames) << c.what << ", split at " << split;
    }
}

// The cases set the rules. Bytes before the first FEND are dropped, and one FEND both closes a
// frame and opens the next. FEND FEND yields nothing. FESC then TFEND gives 0xC0, and FESC then
// TFESC gives 0xDB. FESC before any other byte keeps both bytes, and the byte after it starts no
// new escape. A FESC left at the end of a frame is kept. A stream without a FEND gives no frame.
INSTANTIATE_TEST_SUITE_P(
    Streams, KissDeframerTest,
    testing::Values(
        DeframeCase{"two frames with their own FENDs", {FEND, 1, 2, FEND, FEND, 3, FEND}, {{1, 2}, {3}}},
        DeframeCase{"one FEND between frames closes one and opens the next",
                    {FEND, 1, 2, FEND, 3, 4, FEND, FEND, 5, FEND}, {{1, 2}, {3, 4}, {5}}},
        DeframeCase{"junk, then frames sharing FENDs", {'x', 'y', 'z', FEND, 1, FEND, 2, FEND}, {{1}, {2}}},
        DeframeCase{"junk before the first FEND", {7, 7, FEND, FEND, 1, FEND}, {{1}}},
        DeframeCase{"escaped FESC then TFEND", {FEND, 0xDB, 0xDD, 0xDC, FEND}, {{0xDB, 0xDC}}},
        DeframeCase{"escaped FEND", {FEND, 0xDB, 0xDC, FEND}, {{0xC0}}},
        DeframeCase{"FESC before another byte", {FEND, 0xDB, 0x41, FEND}, {{0xDB, 0x41}}},
        DeframeCase{"byte after a lone FESC starts no escape", {FEND, 0xDB, 0xDB, 0xDC, FEND}, {{0xDB, 0xDB, 0xDC}}},
        DeframeCase{"FESC at the end of a frame", {FEND, 5, 0xDB, FEND}, {{5, 0xDB}}},
        DeframeCase{"frame cut off by the end", {FEND, 1, 2, 3}, {{1, 2, 3}}},
        DeframeCase{"FEND FEND is fill, not a frame", {FEND, FEND}, {}},
        DeframeCase{"only FEND bytes", {FEND, FEND, FEND, FEND, FEND}, {}},
        DeframeCase{"only FESC bytes", {0xDB, 0xDB, 0xDB}, {}},
        DeframeCase{"no FEND at all", {1, 2, 3}, {}}));

// The sink asks for only kHeadLength bytes, so only those are kept. The length still counts all
// 1999 bytes after the opening FEND, and Finish delivers the frame though it is never closed.
TEST(KissDeframerTest, ForeignFrameBeyondHeadIsCountedNotKept) {
    RecordingSink sink;
    sink.keepWhole = false;
    KissDeframer deframer(sink);
    Bytes stream(2000, 0x55);
    stream.front() = FEND;
    deframer.Feed(stream);
    deframer.Finish();
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].size(), KissDeframer::kHeadLength);
    EXPECT_EQ(sink.lengths[0], 1999u);
}

// The frames of a whole stream by the plain rule, byte by byte.
std::vector<Bytes> ReferenceFrames(const Bytes& stream) {
    std::vector<Bytes> frames;
    // With no FEND at all, i reaches the end and the ++i below starts the loop past it, so no
    // frame results.
    std::size_t i = 0;
    while (i < stream.size() && stream[i] != FEND) ++i;
    Bytes frame;
    bool escape = false;
    // Running to i == size lets the end of the stream close the last frame as a FEND would.
    for (++i; i <= stream.size(); ++i) {
        if (i == stream.size() || stream[i] == FEND) {
            // A FESC with nothing after it in the frame is kept as a plain 0xDB.
            if (escape) frame.push_back(0xDB);
            // Empty frames, such as those between two adjacent FENDs, are not reported.
            if (!frame.empty()) frames.push_back(frame);
            frame.clear();
            escape = false;
            continue;
        }
        const std::uint8_t byte = stream[i];
        if (escape) {
            escape = false;
            if (byte == 0xDC) {
                frame.push_back(0xC0);
            } else if (byte == 0xDD) {
                frame.push_back(0xDB);
            } else {
                // An escape byte followed by anything other than TFEND or TFESC keeps both bytes,
                // and the escape ends there.
                frame.push_back(0xDB);
                frame.push_back(byte);
            }
        } else if (byte == 0xDB) {
            escape = true;
        } else {
            frame.push_back(byte);
        }
    }
    return frames;
}

// Keeps the first `keep` bytes of every frame.
class KeepingSink : public RecordingSink {
public:
    explicit KeepingSink(std::size_t keep) : keep_(keep) {}
    std::size_t BytesToKeep(std::span<const std::uint8_t> head) override {
        // The test expects every call to pass exactly kDecisionLength bytes of head.
        EXPECT_EQ(head.size(), KissDeframer::kDecisionLength);
        return keep_;
    }

private:
    std::size_t keep_;
};

TEST(KissDeframerTest, MatchesThePlainRuleOnRandomStreamsInRandomChunks) {
    // A fixed seed keeps each run's streams and chunk sizes the same.
    synth::Random random(17);
    // Bytes drawn mostly from the special ones, so escapes, FENDs and their
    // neighbours meet chunk ends in every way.
    const std::uint8_t alphabet[] = {FEND, 0xDB, 0xDC, 0xDD, 0x41, 0x00, 0xFF};
    for (int round = 0; round < 500; ++round) {
        Bytes stream(static_cast<std::size_t>(random.Between(0, 400)));
        for (auto& byte : stream) {
            byte = random.Between(0, 3) == 0 ? alphabet[random.Next() % 7] : static_cast<std::uint8_t>(random.Next());
        }
        const std::vector<Bytes> expected = ReferenceFrames(stream);
        // Three keep lengths: the smallest, one in between, and the largest. Each run draws fresh
        // chunk sizes from the random sequence, so the chunk boundaries differ between keep
        // lengths.
        for (const std::size_t keep : {KissDeframer::kDecisionLength, std::size_t{40}, KissDeframer::kMaxKeptLength}) {
            KeepingSink sink(keep);
            KissDeframer deframer(sink);
            for (std::size_t at = 0; at < stream.size();) {
                // Chunks of 1 to 40 bytes, the last one clipped to what remains.
                const auto size = std::min(stream.size() - at, static_cast<std::size_t>(random.Between(1, 40)));
                deframer.Feed(std::span(stream).subspan(at, size));
                at += size;
            }
            deframer.Finish();
            ASSERT_EQ(sink.frames.size(), expected.size()) << "round " << round;
            for (std::size_t f = 0; f < expected.size(); ++f) {
                // A frame shorter than the keep length comes through whole. For example, a 12-byte
                // frame with keep 40 keeps all 12 bytes.
                const std::size_t kept = std::min(expected[f].size(), keep);
                const Bytes head(expected[f].begin(), expected[f].begin() + static_cast<std::ptrdiff_t>(kept));
                ASSERT_EQ(sink.frames[f], head) << "round " << round << ", frame " << f << ", keep " << keep;
                // Past the kept bytes too, the length is that of the frame, its escapes undone.
                EXPECT_EQ(sink.lengths[f], expected[f].size()) << "round " << round << ", frame " << f << ", keep " << keep;
            }
        }
    }
}

// A frame three times the largest keep length keeps kMaxKeptLength bytes, and its length counts
// every byte but the opening FEND.
TEST(KissDeframerTest, KeptFrameIsHeldOnlyUpToTheKeptLength) {
    RecordingSink sink;
    KissDeframer deframer(sink);
    Bytes stream(KissDeframer::kMaxKeptLength * 3, 0x55);
    stream.front() = FEND;
    deframer.Feed(stream);
    deframer.Finish();
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].size(), KissDeframer::kMaxKeptLength);
    EXPECT_EQ(sink.lengths[0], stream.size() - 1);
}

// Values[5] takes the marker put in byte 11, so the two records must arrive in stream order. Only
// bytes before the first FEND count as skipped: 'x', 'y' and 'z' give 3. The FEND shared between
// frames counts as a frame boundary, not as a skipped byte.
TEST(KissReaderTest, AFendClosesOneFrameAndOpensTheNext) {
    TempFolder folder;
    struct Case {
        const char* what;
        Bytes capture;
        std::uint64_t skippedBytes;
    };
    const Case cases[] = {
        {"each frame in its own FENDs", Join({Framed(Telemetry(1)), Framed(Telemetry(2))}), 0},
        {"one FEND between frames", Join({{FEND}, Telemetry(1), {FEND}, Telemetry(2), {FEND}}), 0},
        {"junk before the first FEND", Join({{'x', 'y', 'z', FEND}, Telemetry(1), {FEND}, Telemetry(2), {FEND}}), 3},
    };
    for (const Case& c : cases) {
        const auto result = LoadCapture(folder, c.capture);
        ASSERT_EQ(result.Store().RecordCount(), 2) << c.what;
        EXPECT_EQ(result.Store().At(1).Values[5], 1) << c.what;
        EXPECT_EQ(result.Store().At(2).Values[5], 2) << c.what;
        EXPECT_EQ(result.File().skippedBytes, c.skippedBytes) << c.what;
        EXPECT_EQ(result.File().PassedOverFrames(), 0) << c.what;
    }
    // Loaded again only to read the status text of the junk case.
    const auto junk = LoadCapture(folder, cases[2].capture);
    EXPECT_NE(junk.report.StatusText().find("3 bytes outside frames"), std::string::npos);
}

TEST(KissReaderTest, EscapedBytesComeBackInTheRecordAndDump) {
    TempFolder folder;
    // Byte 11 set to 0xC0 and bytes 6 to 8 set to escape bytes force KissEncode to escape them.
    // The record and the dump must show them unescaped, so bytes 6 to 8 appear in the dump as "DB
    // DB DC ".
    const Bytes frame = TelemetryFrame().Byte(7, 0xDB).Byte(8, 0xDC).Byte(11, 0xC0).Byte(6, 0xDB).Build();
    const auto result = LoadCapture(folder, KissEncode(frame));
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Values[5], 0xC0);
    EXPECT_EQ(result.Store().At(1).Values[2], 0xDB);
    EXPECT_NE(result.Shared().DumpText.find("DB DB DC "), std::string::npos);
}

// The stamp read in a.kss is still in force for the frame in b.kss, because one load shares its
// state across files. Only the first file counts a timestamp frame.
TEST(KissReaderTest, TimeStampAppliesToFollowingFramesAcrossFiles) {
    TempFolder folder;
    const std::string first = folder.Write(
        "a.kss", Join({KissEncode(TimestampFrame("2016-04-21 10:20:30")), KissEncode(Telemetry(1))}));
    const std::string second = folder.Write("b.kss", KissEncode(Telemetry(2)));
    const auto result = test::LoadFiles({first, second}, "kiss");
    ASSERT_EQ(result.Store().RecordCount(), 2);
    EXPECT_EQ(result.Store().At(1).Timestamp, "2016-04-21 10:20:30");
    EXPECT_EQ(result.Store().At(2).Timestamp, "2016-04-21 10:20:30");
    EXPECT_EQ(result.File(0).timestamps, 1);
}

struct StampCase {
    const char* what;
    Bytes stampFrame;
    std::string timestamp;
};

class TimestampFrameTest : public testing::TestWithParam<StampCase> {};

// An earlier stamp frame is read first, so a case that yields an empty stamp proves the new frame
// replaces the old stamp rather than leaving it.
TEST_P(TimestampFrameTest, SetsTheStampOfTheNextRecord) {
    TempFolder folder;
    const auto result = LoadCapture(
        folder, Join({KissEncode(TimestampFrame("1999-01-01 00:00:00")), KissEncode(GetParam().stampFrame),
                      KissEncode(Telemetry(1))}));
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Timestamp, GetParam().timestamp);
}

// Text stamps keep at most their first 19 characters, and shorter text stays as it is. The two raw
// frames are read as binary milliseconds, with .999 truncated rather than rounded up. Eight bytes
// of text, eight bytes with a single leading zero byte, and seven data bytes all stay text.
INSTANTIATE_TEST_SUITE_P(
    Stamps, TimestampFrameTest,
    testing::Values(StampCase{"first 19 characters", TimestampFrame("2016-04-21 10:20:30.123 UTC"), "2016-04-21 10:20:30"},
                    StampCase{"shorter text", TimestampFrame("10:20"), "10:20"},
                    StampCase{"command byte alone", TimestampFrame(""), ""},
                    StampCase{"binary milliseconds", {9, 0, 0, 0x01, 0x54, 0x38, 0x55, 0xD6, 0x2B}, "2016-04-21 10:20:30"},
                    StampCase{"binary milliseconds .999 are not rounded up",
                              {9, 0, 0, 0x01, 0x54, 0x38, 0x55, 0xD9, 0x97}, "2016-04-21 10:20:30"},
                    StampCase{"eight characters of text", TimestampFrame("10:20:30"), "10:20:30"},
                    StampCase{"eight bytes with one zero byte first are text", {9, 0, '1', '2', '3', '4', '5', '6', '7'},
                              std::string("\0" "1234567", 8)},
                    StampCase{"seven data bytes are text", TimestampFrame("2016-04"), "2016-04"}));

struct CallSignCase {
    const char* callSign;
    bool telemetry;
};

class SourceFilterTest : public testing::TestWithParam<CallSignCase> {};

// A frame from any other source yields no record and no dump line, and the packet log file is
// never created.
TEST_P(SourceFilterTest, OnlyThePelorSourceIsDecoded) {
    TempFolder folder;
    const std::string log = folder.File("packet.txt");
    const Bytes frame = TelemetryFrame().Build(GetParam().callSign);
    const auto result = LoadCapture(folder, KissEncode(frame), log);
    EXPECT_EQ(result.Store().RecordCount(), GetParam().telemetry ? 1 : 0);
    EXPECT_EQ(result.Shared().DumpText.empty(), !GetParam().telemetry);
    EXPECT_EQ(std::filesystem::exists(log), GetParam().telemetry);
}

// Only these six cases are checked: the exact upper-case call sign, also with a leading space, is
// accepted, while lower case, one letter more or one letter less is rejected.
INSTANTIATE_TEST_SUITE_P(CallSigns, SourceFilterTest,
                         testing::Values(CallSignCase{"PELOR", true}, CallSignCase{" PELOR", true},
                                         CallSignCase{"pelor", false}, CallSignCase{"PELORI", false},
                                         CallSignCase{"QL1ABC", false}, CallSignCase{"PELO", false}));

TEST(SourceCallSignTest, HalvesOddBytesToTheEvenNeighbour) {
    // 0xA1 / 2 = 80.5 gives 'P' (80); 0xA3 / 2 = 81.5 gives 'R' (82).
    EXPECT_EQ(SourceCallSign(Bytes{0xA1, 0x8A, 0x98, 0x9E, 0xA3, 0x40}), "PELOR");
    // Six bytes of 0x40 halve to spaces, none of which are kept, so the call sign is empty.
    EXPECT_EQ(SourceCallSign(Bytes{0x40, 0x40, 0x40, 0x40, 0x40, 0x40}), "");
}

TEST(KissReaderTest, DumpLineIsEveryByteWithATrailingSpace) {
    TempFolder folder;
    const Bytes frame = Telemetry(3);
    const auto result = LoadCapture(folder, KissEncode(frame));
    const std::string& dump = result.Shared().DumpText;
    // Each byte takes two hex digits and a space, and the line ends with CRLF, so the dump is 3
    // bytes per frame byte plus 2.
    ASSERT_EQ(dump.size(), frame.size() * 3 + 2);
    EXPECT_EQ(dump.substr(0, 6), "00 A2 ");
    EXPECT_EQ(dump.substr(dump.size() - 3), " \r\n");
    // The default frame's text positions hold zero bytes, and all 11 of them are kept.
    EXPECT_EQ(result.Shared().FrameText, std::string(11, '\0'));
}

TEST(KissReaderTest, PacketLogGetsOneUnescapedEntryPerFrame) {
    TempFolder folder;
    const std::string log = folder.File("packet.txt");
    const Bytes first = TelemetryFrame().Byte(11, 0xC0).Build();
    const Bytes second = Telemetry(2);
    const Bytes foreign = TelemetryFrame().Build("QL1ABC");
    LoadCapture(folder, Join({KissEncode(first), KissEncode(foreign), KissEncode(second)}), log);
    // Each log entry is a FEND, the unescaped frame and a FEND, then CRLF: 4 bytes more than the
    // frame. The 0xC0 inside the first frame is written raw, and the foreign frame gets no entry.
    const std::string expected = std::string(1, '\xC0') + std::string(first.begin(), first.end()) + "\xC0\r\n" +
                                 "\xC0" + std::string(second.begin(), second.end()) + "\xC0\r\n";
    EXPECT_EQ(test::ReadFileBytes(log), expected);
    // The log only grows.
    LoadCapture(folder, KissEncode(second), log);
    // The second load appends to the existing file, adding one entry of the frame's size plus 4.
    EXPECT_EQ(test::ReadFileBytes(log).size(), expected.size() + second.size() + 4);
}

// A log path inside a folder that does not exist fails on every frame, and both failures are
// counted. Records are still stored, and the status names the path only once.
TEST(KissReaderTest, UnwritablePacketLogKeepsRecordsAndIsReportedOnce) {
    TempFolder folder;
    const std::string log = folder.File("missing-folder/packet.txt");
    const auto result = LoadCapture(folder, Join({KissEncode(Telemetry(1)), KissEncode(Telemetry(2))}), log);
    EXPECT_EQ(result.Store().RecordCount(), 2);
    EXPECT_EQ(result.report.PacketLogFailures(), 2);
    const std::string status = result.report.StatusText();
    EXPECT_NE(status.find("packet log not written: " + log), std::string::npos);
    EXPECT_EQ(status.find("packet log", status.find("packet log") + 1), std::string::npos);
}

// The FEND FEND pair yields no frame, so emptyFrames stays 0. The 10-byte frame is too short for
// an address. The 60-byte frame has the call sign but too few bytes for a record. That makes three
// frames in all, and none may be filled out with bytes left from the first frame.
TEST(KissReaderTest, ShortFramesNeverReuseOlderBytesButAreLogged) {
    TempFolder folder;
    const std::string log = folder.File("packet.txt");
    const Bytes telemetry = Telemetry(1);
    const Bytes sixtyBytes(telemetry.begin(), telemetry.begin() + 60);
    const Bytes tenBytes(telemetry.begin(), telemetry.begin() + 10);
    const auto result = LoadCapture(
        folder, Join({KissEncode(telemetry), {FEND, FEND}, KissEncode(tenBytes), KissEncode(sixtyBytes)}), log);
    EXPECT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.File().emptyFrames, 0);
    EXPECT_EQ(result.File().shortDataFrames, 1);
    EXPECT_EQ(result.File().shortTelemetryFrames, 1);
    EXPECT_EQ(result.File().frames, 3);
    const std::string status = result.report.StatusText();
    EXPECT_EQ(status.find("empty frame"), std::string::npos) << status;
    EXPECT_NE(status.find("1 frame too short for an address"), std::string::npos) << status;
    EXPECT_NE(status.find("1 telemetry frame too short"), std::string::npos) << status;
    // The short telemetry frame gives no record, but the log and the dump keep it.
    EXPECT_EQ(test::ReadFileBytes(log).size(), telemetry.size() + 4 + sixtyBytes.size() + 4);
    EXPECT_EQ(result.Shared().DumpText.size(), (telemetry.size() * 3 + 2) + (sixtyBytes.size() * 3 + 2));
}

// The FEND FEND pair between the stamp and the telemetry frame yields no frame, so the stamp still
// applies.
TEST(KissReaderTest, EmptyFrameAfterTimestampLeavesTheStamp) {
    TempFolder folder;
    const auto result = LoadCapture(
        folder, Join({KissEncode(TimestampFrame("2016-04-21 10:20:30")), {FEND, FEND}, KissEncode(Telemetry(1))}));
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Timestamp, "2016-04-21 10:20:30");
}

// Only the leading bytes are decoded, so Values[5] still reads 9 from byte 11. The dump shows at
// most FrameBuffer::kSize bytes and then names the full length. The log cuts an entry at
// PacketLog::kMaxEntryFrameLength and adds a note after the closing FEND, and each such entry is
// counted in the report.
TEST(KissReaderTest, FramesLongerThanTheBufferDecodeFromTheirFirstBytes) {
    struct Case {
        std::size_t length;
        std::size_t loggedBytes;
        std::string dumpEnd;
        std::uint8_t filler = 0x5A;
    };
    const Case cases[] = {
        {511, 511, "5A \r\n"},
        {512, 512, "5A \r\n"},
        {513, 513, "5A [frame of 513 bytes, first 512 shown]\r\n"},
        {70000, PacketLog::kMaxEntryFrameLength, "5A [frame of 70000 bytes, first 512 shown]\r\n"},
        // Each FEND of the frame stands escaped in two bytes in the capture:
        // the markers still give the frame's own length.
        {70000, PacketLog::kMaxEntryFrameLength, "C0 [frame of 70000 bytes, first 512 shown]\r\n", FEND},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string log = folder.File("packet.txt");
        Bytes frame = Telemetry(9);
        // The frame grows past the Telemetry(9) bytes with filler bytes.
        frame.resize(c.length, c.filler);
        const auto result = LoadCapture(folder, KissEncode(frame), log);
        ASSERT_EQ(result.Store().RecordCount(), 1) << c.length;
        EXPECT_EQ(result.Store().At(1).Values[5], 9) << c.length;
        const std::string logged = test::ReadFileBytes(log);
        ASSERT_GE(logged.size(), c.loggedBytes + 4) << c.length;
        // substr starts at 1 to skip the entry's opening FEND.
        EXPECT_EQ(logged.substr(1, c.loggedBytes), std::string(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(c.loggedBytes)));
        const bool cut = c.loggedBytes < c.length;
        EXPECT_EQ(logged.substr(c.loggedBytes + 1), cut ? "\xC0 [frame of 70000 bytes cut]\r\n" : "\xC0\r\n") << c.length;
        EXPECT_EQ(result.report.CutPacketLogEntries(), cut ? 1 : 0) << c.length;
        const std::string& dump = result.Shared().DumpText;
        const std::size_t shownBytes = std::min<std::size_t>(c.length, FrameBuffer::kSize);
        // The dump's hex is the same as FrameHexLine for the bytes it shows.
        EXPECT_EQ(dump.substr(0, shownBytes * 3), result.Shared().FrameHexLine.substr(0, shownBytes * 3));
        EXPECT_EQ(dump.substr(shownBytes * 3 - 3), c.dumpEnd) << c.length;
    }
}

// The dump line of a frame as the window shows it: each byte in hex with a space after it.
std::string DumpLine(const Bytes& frame) {
    std::string line;
    for (const std::uint8_t byte : frame) {
        line += HexByte(byte);
        line += ' ';
    }
    return line + "\r\n";
}

// Once the store holds kCapacity records, further telemetry frames give no record and are counted
// as storeFullFrames. They are still logged and dumped, and the last stored record is one of the
// early frames.
TEST(KissReaderTest, StoreFullPassesOverFurtherFramesButLogsAndDumpsThem) {
    TempFolder folder;
    const std::string log = folder.File("packet.txt");
    Bytes capture;
    const Bytes first = Telemetry(1);
    const Bytes later = Telemetry(2);
    for (int i = 0; i < RecordStore::kCapacity + 5; ++i) {
        synth::AppendKiss(capture, i < RecordStore::kCapacity ? first : later);
    }
    const auto result = LoadCapture(folder, capture, log);
    EXPECT_EQ(result.Store().RecordCount(), RecordStore::kCapacity);
    EXPECT_EQ(result.File().storeFullFrames, 5);
    EXPECT_EQ(result.Store().At(RecordStore::kCapacity).Values[5], 1);
    EXPECT_NE(result.report.StatusText().find("5 telemetry frames after the store was full"), std::string::npos);
    const std::size_t entries = RecordStore::kCapacity + 5;
    // first and later differ only in byte 11, so first's size serves for every entry and every
    // line.
    EXPECT_EQ(test::ReadFileBytes(log).size(), entries * (first.size() + 4));
    EXPECT_EQ(result.Shared().DumpText.size(), entries * (first.size() * 3 + 2));
    // The frames past the full store have their lines, marked as giving no record.
    const std::string shown = DumpTextWithMarks(result.Shared());
    const std::string lastRecord = "Record " + std::to_string(RecordStore::kCapacity) + ", no time\r\n";
    // Where the store fills up, the last record's mark and line are followed by the first "No
    // record" mark and its line.
    EXPECT_NE(shown.find(lastRecord + DumpLine(first) + "No record, no time\r\n" + DumpLine(later)), std::string::npos);
}


// The window shows above each frame's line the record it gave and its time;
// a frame too short for a record says so, and lines stay in arrival order.
TEST(KissReaderTest, TheShownDumpNamesEachFramesRecordAndTime) {
    TempFolder folder;
    const Bytes telemetry = Telemetry(1);
    const Bytes sixtyBytes(telemetry.begin(), telemetry.begin() + 60);
    // The stamp frame gets no dump line of its own. The 60-byte frame that follows it is marked
    // "No record" but already carries the new time.
    const auto result = LoadCapture(folder, Join({KissEncode(telemetry), KissEncode(TimestampFrame("2016-04-21 10:20:30")),
                                                  KissEncode(sixtyBytes), KissEncode(Telemetry(2))}));
    ASSERT_EQ(result.Store().RecordCount(), 2);
    EXPECT_EQ(DumpTextWithMarks(result.Shared()),
              "Record 1, no time\r\n" + DumpLine(telemetry) + "No record, 2016-04-21 10:20:30\r\n" +
                  DumpLine(sixtyBytes) + "Record 2, 2016-04-21 10:20:30\r\n" + DumpLine(Telemetry(2)));
}

// The dump keeps whole lines while they fit in kMaxDumpLinesBytes, then adds one line counting the
// frames left out. That line uses singular or plural, and mentions the packet log only when one is
// written.
TEST(KissReaderTest, TheDumpKeepsItsLinesUpToItsLimitThenOneLineCountsTheFramesLeftOut) {
    struct Case {
        std::size_t framesLeftOut;
        bool packetLog;
        std::string lastLine;
    };
    const Case cases[] = {
        {0, true, ""},
        {1, true, "[1 more frame not shown here; all are in the packet log]\r\n"},
        {3, true, "[3 more frames not shown here; all are in the packet log]\r\n"},
        {2, false, "[2 more frames not shown here]\r\n"},
    };
    const Bytes frame = Telemetry(4);
    const std::string line = DumpLine(frame);
    // The number of whole lines that fit. For example, a limit of 1000 bytes and 300-byte lines
    // give 3 shown frames.
    const std::size_t shownFrames = kMaxDumpLinesBytes / line.size();
    for (const Case& c : cases) {
        TempFolder folder;
        Bytes capture;
        for (std::size_t i = 0; i < shownFrames + c.framesLeftOut; ++i) synth::AppendKiss(capture, frame);
        // An empty path means no packet log is written.
        const std::string log = c.packetLog ? folder.File("packet.txt") : "";
        const auto result = LoadCapture(folder, capture, log);
        const std::string& dump = result.Shared().DumpText;
        ASSERT_EQ(dump.size(), shownFrames * line.size() + c.lastLine.size()) << c.lastLine;
        EXPECT_LE(dump.size() - c.lastLine.size(), kMaxDumpLinesBytes);
        // Below the limit every frame keeps its line as before.
        EXPECT_EQ(dump.substr(0, line.size()), line);
        EXPECT_EQ(dump.substr((shownFrames - 1) * line.size(), line.size()), line);
        EXPECT_EQ(dump.substr(shownFrames * line.size()), c.lastLine);
        const std::string shown = DumpTextWithMarks(result.Shared());
        // In the marked view the count line comes straight after the last shown frame's line.
        EXPECT_EQ(shown.substr(shown.size() - c.lastLine.size() - line.size()), line + c.lastLine);
        // Every frame is still decoded as far as the store goes, and logged.
        EXPECT_EQ(result.Store().RecordCount(), RecordStore::kCapacity);
        if (c.packetLog) {
            EXPECT_EQ(test::ReadFileBytes(log).size(), (shownFrames + c.framesLeftOut) * (frame.size() + 4));
        }
    }
}

TEST(KissReaderTest, ANewLoadStartsTheDumpAnewAfterFramesWereLeftOut) {
    TempFolder folder;
    const Bytes frame = Telemetry(5);
    Bytes capture;
    // The <= makes one frame more than fits, so exactly one is left out.
    for (std::size_t i = 0; i <= kMaxDumpLinesBytes / DumpLine(frame).size(); ++i) synth::AppendKiss(capture, frame);
    auto full = LoadCapture(folder, capture);
    ASSERT_EQ(full.Shared().DumpFramesLeftOut, 1);
    // BeginNewLoad on the same workspace must reset both the dump text and the left-out count for
    // the next load.
    full.workspace->BeginNewLoad();
    const auto next = test::LoadFiles({folder.Write("one.kss", KissEncode(Telemetry(6)))}, "kiss", "",
                                      std::move(full.workspace));
    EXPECT_EQ(next.Shared().DumpText, DumpLine(Telemetry(6)));
    EXPECT_EQ(next.Shared().DumpFramesLeftOut, 0);
}

TEST(KissReaderTest, ALoadThatKeepsNoDumpMakesNoHexLinesButDecodesAndLogsEveryFrame) {
    TempFolder folder;
    const std::string log = folder.File("packet.txt");
    const std::string path = folder.Write("two.kss", Join({KissEncode(Telemetry(1)), KissEncode(Telemetry(2))}));
    TelemetryWorkspace workspace;
    CaptureLoad load(workspace, log);
    // With KeepNoDump set on the dispatcher, no hex text is made, but every frame is still decoded
    // and logged.
    load.Dispatcher().KeepNoDump();
    load.ReadFiles({path}, nullptr);
    EXPECT_EQ(workspace.Store.RecordCount(), 2);
    EXPECT_EQ(workspace.Store.At(2).Values[5], 2);
    EXPECT_EQ(workspace.Shared.DumpText, "");
    EXPECT_EQ(workspace.Shared.FrameHexLine, "");
    EXPECT_EQ(test::ReadFileBytes(log).size(), 2 * (Telemetry(1).size() + 4));
}

TEST(KissReaderTest, UnreadableFileIsReportedAndOthersAreStillRead) {
    TempFolder folder;
    const std::string good = folder.Write("good.kss", KissEncode(Telemetry(1)));
    const std::string missing = folder.File("missing.kss");
    // The good file sits between the missing file and the folder path, so a read failure does not
    // stop the files after it. File(2) gets EISDIR and a message saying it is a folder.
    const auto result = test::LoadFiles({missing, good, folder.Path().string()}, "kiss");
    EXPECT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.File(0).readFailure.code, ENOENT);
    EXPECT_EQ(result.File(2).readFailure.code, EISDIR);
    EXPECT_EQ(result.File(2).readFailure.what, "not a regular file but a folder");
    EXPECT_TRUE(result.report.AnyFileUnread());
    EXPECT_NE(result.report.StatusText().find("could not read " + missing), std::string::npos);
}

TEST(KissReaderTest, FramesOfFourteenBytesOrMoreAreTakenByTheirSourceCallSign) {
    // Positions 9 to 14 hold the source's call sign; its SSID byte (15) is not needed.
    struct Case {
        std::size_t length;
        std::string_view source;
        std::int64_t shortDataFrames;
        std::int64_t shortTelemetryFrames;
    };
    // 13 bytes are too short for the call sign and count as a short data frame. With 14 or 15
    // bytes the call sign is read, and a telemetry frame that short is too short for a record. A
    // foreign 14-byte frame raises neither counter.
    const Case cases[] = {
        {13, "PELOR", 1, 0},
        {14, "PELOR", 0, 1},
        {15, "PELOR", 0, 1},
        {14, "QL1ABC", 0, 0},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string log = folder.File("packet.txt");
        Bytes frame = TelemetryFrame().Build(c.source);
        frame.resize(c.length);
        const auto result = LoadCapture(folder, KissEncode(frame), log);
        EXPECT_EQ(result.File().shortDataFrames, c.shortDataFrames) << c.length << c.source;
        EXPECT_EQ(result.File().shortTelemetryFrames, c.shortTelemetryFrames) << c.length << c.source;
        const auto& callSigns = result.report.CallSigns();
        // A call sign is tallied only once the frame is long enough to hold it, and then once for
        // that single frame.
        const bool counted = callSigns.contains(std::string(c.source)) && callSigns.at(std::string(c.source)) == 1;
        EXPECT_EQ(counted, c.shortDataFrames == 0) << c.length << c.source;
        EXPECT_EQ(callSigns.size(), counted ? 1u : 0u) << c.length << c.source;
        // A telemetry frame too short for a record is still dumped and logged.
        const bool telemetry = c.shortTelemetryFrames == 1;
        EXPECT_EQ(result.Shared().DumpText.size(), telemetry ? c.length * 3 + 2 : 0u) << c.length << c.source;
        EXPECT_EQ(std::filesystem::exists(log), telemetry) << c.length << c.source;
    }
}

TEST(KissReaderTest, FramesThatHoldEveryChannelGiveARecord) {
    // The channels end with channel 62 at positions 99 and 100; the frame's
    // text follows at 101 to 111.
    const Bytes earlier = TelemetryFrame().Text("ABCDEFGHIJK").Build();
    // U16 at position 81 sets channel 62, and Text fills the frame's text positions.
    const Bytes whole = TelemetryFrame().Byte(11, 7).U16(81, 0x1234).Text("ZYXWVUTSRQP").Build();
    for (const std::size_t length : {99, 100, 101, 105, 110, 111}) {
        TempFolder folder;
        const Bytes frame(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const auto result = LoadCapture(folder, Join({KissEncode(earlier), KissEncode(frame)}));
        // The frame must reach 100 bytes, the end of the channels, to give a record. Text bytes
        // beyond that are optional.
        const bool decoded = length >= 100;
        ASSERT_EQ(result.Store().RecordCount(), decoded ? 2 : 1) << length;
        EXPECT_EQ(result.File().shortTelemetryFrames, decoded ? 0 : 1) << length;
        // Both frames are dumped, whether or not the second gives a record.
        EXPECT_EQ(result.Shared().DumpText.size(), earlier.size() * 3 + 2 + length * 3 + 2) << length;
        if (!decoded) continue;
        EXPECT_EQ(result.Store().At(2).Values[5], 7) << length;
        EXPECT_EQ(result.Store().At(2).Values[62], 0x1234) << length;
        // Only the frame's own text: the buffer's higher positions are the earlier frame's.
        EXPECT_EQ(result.Shared().FrameText, std::string("ZYXWVUTSRQP").substr(0, length - 100)) << length;
    }
}

// The load has no fixed format, and its files are a KISS capture, a server log and another
// capture. The dump joins their lines in file order, and each file gives one record. A server log
// line differs from a capture line: it starts with "C0", puts the space before each byte, and has
// no trailing space.
TEST(KissReaderTest, TheDumpHoldsEveryFileOfTheLoad) {
    const auto kissLine = [](const Bytes& frame) {
        std::string line;
        for (const std::uint8_t byte : frame) line += HexByte(byte) + " ";
        return line + "\r\n";
    };
    const auto serverLogLine = [](const Bytes& frame) {
        std::string line = "C0";
        for (std::size_t i = 1; i < frame.size(); ++i) line += " " + HexByte(frame[i]);
        return line + "\r\n";
    };
    TempFolder folder;
    const Bytes first = Telemetry(1);
    const Bytes logged = TelemetryFrame().Byte(11, 2).Build("QQ0AB");
    const Bytes third = Telemetry(3);
    const std::string capture = folder.Write("a-pass.kss", KissEncode(first));
    const std::string serverLog = folder.Write(
        "b-server.log", "2016-04-21 10:20:30 " + synth::ServerLogHex(Bytes(logged.begin() + 1, logged.end())) + "\n");
    const std::string later = folder.Write("c-pass.kss", KissEncode(third));
    const auto result = test::LoadFiles({capture, serverLog, later}, "");
    ASSERT_EQ(result.Store().RecordCount(), 3);
    EXPECT_EQ(result.Shared().DumpText, kissLine(first) + serverLogLine(logged) + kissLine(third));
}

// The sample capture holds 40 telemetry frames, each with its own timestamp frame, all from PELOR.
// None are passed over.
TEST(KissReaderTest, SampleCaptureDecodesAsDocumented) {
    const auto result = test::LoadFiles({PELORIN_SAMPLES_DIR "/pelorin-pass.kss"}, "kiss");
    ASSERT_EQ(result.Store().RecordCount(), 40);
    EXPECT_EQ(result.File().timestamps, 40);
    EXPECT_EQ(result.File().PassedOverFrames(), 0);
    EXPECT_EQ(result.Store().At(1).Timestamp, "2026-04-21 10:30:00");
    EXPECT_EQ(result.Store().At(40).Timestamp, "2026-04-21 10:36:30");
    EXPECT_EQ(result.report.CallSigns().at("PELOR"), 40);
}

}  // namespace
}  // namespace pelorin
