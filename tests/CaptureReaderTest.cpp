/*
 * Runs one parameterised suite over every registered capture reader, writing synthetic frames in
 * each reader's format and loading them back through CaptureLoad. Formats maps each reader name to
 * a writer, the source call sign that makes a frame telemetry for that reader, and dressings that
 * imitate files from other programs. The tests check records and stamps, counts of passed-over
 * frames, read errors, recognition by content against every other reader, and the shape of each
 * dialog filter. Telemetry frames carry a marker byte that decodes into channel 5, which is how
 * the records are told apart.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>

#include "capture/CaptureReaders.h"
#include "support/LoadFixture.h"
#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

using test::Bytes;
using test::TempFolder;

struct StampedFrame {
    std::string stamp;
    Bytes frame;
};

// A file of the format as it comes from elsewhere: other programs, other
// systems, other stations' traffic before the satellite's.
struct Dressing {
    std::string name;
    std::function<std::string(const std::string&)> dress;
};

// How the tests write frames in one reader's format, which source makes a
// frame telemetry there, and how its files come dressed. Every registered
// reader needs one.
struct ReaderFormat {
    // Server logs use another source than the other formats, so a frame counts as telemetry only
    // with the source given here.
    std::string telemetrySource;
    std::function<std::string(const std::vector<StampedFrame>&)> write;
    std::vector<Dressing> dressings;
};

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains `from`, as "\n"
    // to "\n  " does, is not replaced again and does not loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The UTF-8 byte order mark.
std::string WithByteOrderMark(const std::string& text) { return "\xEF\xBB\xBF" + text; }
// Each LF becomes a lone CR, which leaves no LF in the file at all.
std::string WithCrLineEnds(const std::string& text) { return Replaced(text, "\n", "\r"); }
// Adds blank and whitespace-only lines in front, and indents every following line by two spaces.
std::string WithLeadingBlanks(const std::string& text) { return "\n \n\t\n  " + Replaced(text, "\n", "\n  "); }

std::string KissFile(const std::vector<StampedFrame>& frames) {
    Bytes capture;
    for (const StampedFrame& stamped : frames) {
        // Each frame is preceded by its own timestamp frame, so the reader must pair them in
        // order.
        synth::AppendKiss(capture, synth::TimestampFrame(stamped.stamp));
        synth::AppendKiss(capture, stamped.frame);
    }
    return {capture.begin(), capture.end()};
}

std::string ServerLogFile(const std::vector<StampedFrame>& frames) {
    std::string text;
    for (const StampedFrame& stamped : frames) {
        // A server log line holds the frame without its leading command byte, as hex after the
        // stamp.
        const Bytes withoutCommand(stamped.frame.begin() + 1, stamped.frame.end());
        text += stamped.stamp + " " + synth::ServerLogHex(withoutCommand) + "\n";
    }
    return text;
}

// More than the first 4 KiB of a server log hold other sources' frames,
// also ones with the satellite's own call sign, before its telemetry lines.
std::string WithOtherStationsFirst(const std::string& log) {
    std::vector<StampedFrame> others;
    for (int line = 0; line < 30; ++line) {
        // Thirty frames, alternating between a foreign call sign and "PELOR", neither of which is
        // this format's telemetry source, so none of them may become a record.
        others.push_back({"2026-04-21 10:29:00", synth::TelemetryFrame().Build(line % 2 == 0 ? "QL1ABC" : "PELOR")});
    }
    return ServerLogFile(others) + log;
}

// The frame after its command byte in upper-case hex, as exports write it.
std::string NetworkHex(const Bytes& frame) {
    std::string hex;
    // Starts at 1, skipping the command byte, as ServerLogFile does.
    for (std::size_t i = 1; i < frame.size(); ++i) hex += HexByte(frame[i]);
    return hex;
}

// "2026-04-21 10:30:00" becomes "2026-04-21T10:30:00Z": the space at index 10 is replaced and a Z
// is appended.
std::string IsoTime(std::string stamp) { return stamp.replace(10, 1, "T") + "Z"; }

std::string SatnogsCsvFile(const std::vector<StampedFrame>& frames) {
    std::string text;
    for (const StampedFrame& stamped : frames) text += stamped.stamp + "|" + NetworkHex(stamped.frame) + "\n";
    return text;
}

std::string SatnogsJsonFile(const std::vector<StampedFrame>& frames) {
    std::string text = "[";
    for (const StampedFrame& stamped : frames) {
        // A comma goes only before the second and later objects; text.size() > 1 holds once
        // anything follows the opening bracket.
        text += std::string(text.size() > 1 ? ",\n" : "\n") + R"(  {"id": 7, "timestamp": ")" +
                IsoTime(stamped.stamp) + R"(", "frame": ")" + NetworkHex(stamped.frame) +
                R"(", "observer": "Station_22-KO04hr"})";
    }
    return text + "\n]\n";
}

std::string HexLinesFile(const std::vector<StampedFrame>& frames) {
    std::string text;
    for (const StampedFrame& stamped : frames) text += IsoTime(stamped.stamp) + " " + NetworkHex(stamped.frame) + "\n";
    return text;
}

// Every object starts with a field longer than 4 KiB: "frame" comes later.
std::string WithLongFieldsFirst(const std::string& json) {
    // Every object's "id" key gets a 5000-character "note" in front of it, pushing "frame" past
    // the first 4 KiB of the object.
    return Replaced(json, "{\"id\"", "{\"note\": \"" + std::string(5000, 'x') + "\", \"id\"");
}

// Example: "[\n  {a},\n  {b}\n]\n" becomes "{a}\n{b}\n", one object per line with no brackets or
// commas.
std::string AsJsonLines(const std::string& array) {
    std::string lines = Replaced(array, ",\n  {", "\n{");
    lines = Replaced(lines, "[\n  {", "{");
    return Replaced(lines, "\n]\n", "\n");
}

const std::map<std::string_view, ReaderFormat>& Formats() {
    // A function-local static, built once on first use, so INSTANTIATE and the tests all read the
    // same table.
    static const std::map<std::string_view, ReaderFormat> formats{
        {"kiss",
         {"PELOR",
          KissFile,
          {{"LeadingTextLine", [](const std::string& kiss) { return "capture of the morning pass\n" + kiss; }},
           {"LeadingHexLine", [](const std::string& kiss) { return "A2A26082844060\n" + kiss; }}}}},
        {"server-log", {"QQ0AB", ServerLogFile, {{"OtherStationsFirst", WithOtherStationsFirst}}}},
        {"satnogs-csv",
         {"PELOR",
          SatnogsCsvFile,
          {{"ByteOrderMark", WithByteOrderMark},
           {"HeaderLine", [](const std::string& csv) { return "timestamp|frame|observer|station\n" + csv; }},
           {"LeadingBlanks", WithLeadingBlanks},
           {"CrLineEnds", WithCrLineEnds},
           {"MalformedFirstLine", [](const std::string& csv) { return "2026-04-21 10:29:59|A2A2|x\n" + csv; }}}}},
        {"satnogs-json",
         {"PELOR",
          SatnogsJsonFile,
          {{"ByteOrderMark", WithByteOrderMark},
           {"LeadingBlanks", WithLeadingBlanks},
           {"ArrayWithLongFieldsFirst", WithLongFieldsFirst},
           {"LinesWithLongFieldsFirst", [](const std::string& json) { return AsJsonLines(WithLongFieldsFirst(json)); }},
           {"LinesWithCrLineEnds", [](const std::string& json) { return WithCrLineEnds(AsJsonLines(json)); }}}}},
        {"hex-lines",
         {"PELOR",
          HexLinesFile,
          {{"ByteOrderMark", WithByteOrderMark},
           {"CommentLine", [](const std::string& hex) { return "# frames of the morning pass\n" + hex; }},
           {"LeadingBlanks", WithLeadingBlanks},
           {"CrLineEnds", WithCrLineEnds}}}},
    };
    return formats;
}

class CaptureReaderTest : public testing::TestWithParam<std::string_view> {
protected:
    // Dereferenced without a check; EveryReaderHasATestFormat and the registry share the same
    // names, since the parameters come from CaptureReaders.
    const CaptureReader& Reader() const { return *FindCaptureReader(GetParam()); }
    const ReaderFormat& Format() const { return Formats().at(GetParam()); }
    Bytes Telemetry(std::uint8_t marker) const {
        // Byte 11 is the channel 5 field, so the marker comes back as Values[5].
        return synth::TelemetryFrame().Byte(11, marker).Build(Format().telemetrySource);
    }
    test::LoadResult Load(const std::string& path) const {
        auto result = test::LoadResult{};
        // Each load reads into the result's own workspace, so parameters and calls do not share
        // records.
        CaptureLoad load(*result.workspace, "");
        load.ReadFiles({path}, &Reader());
        result.report = load.Report();
        return result;
    }
};

// A reader added to the registry without an entry in Formats fails here instead of failing inside
// Format().at.
TEST_P(CaptureReaderTest, EveryReaderHasATestFormat) { EXPECT_TRUE(Formats().contains(GetParam())); }

TEST_P(CaptureReaderTest, GivesARecordPerTelemetryFrameWithItsStamp) {
    TempFolder folder;
    const std::string text = Format().write({{"2026-04-21 10:30:00", Telemetry(1)},
                                             {"2026-04-21 10:30:10", Telemetry(2)},
                                             {"2026-04-21 10:30:20", Telemetry(3)}});
    const auto result = Load(folder.Write("capture", text));
    ASSERT_EQ(result.Store().RecordCount(), 3);
    for (std::int32_t record = 1; record <= 3; ++record) {
        // Records are numbered from 1 and keep the order of the frames.
        EXPECT_EQ(result.Store().At(record).Values[5], record);
    }
    EXPECT_EQ(result.Store().At(3).Timestamp, "2026-04-21 10:30:20");
    EXPECT_EQ(result.File().timestamps, 3);
    EXPECT_EQ(result.File().PassedOverFrames(), 0);
    // All three frames are tallied under the telemetry source.
    EXPECT_EQ(result.report.CallSigns().at(Format().telemetrySource), 3);
}

TEST_P(CaptureReaderTest, CountsWhatItPassesOver) {
    TempFolder folder;
    const Bytes foreign = synth::TelemetryFrame().Build("QL1ABC");
    const Bytes whole = Telemetry(1);
    // Ten bytes is too short for a data frame, and sixty is a data frame that is too short for
    // telemetry; each is counted in its own field.
    const Bytes shortFrame(whole.begin(), whole.begin() + 10);
    const Bytes shortTelemetry(whole.begin(), whole.begin() + 60);
    const std::string text = Format().write({{"2026-04-21 10:30:00", foreign},
                                             {"2026-04-21 10:30:10", shortFrame},
                                             {"2026-04-21 10:30:20", shortTelemetry},
                                             {"2026-04-21 10:30:30", Telemetry(4)}});
    const auto result = Load(folder.Write("capture", text));
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Values[5], 4);
    // The foreign frame is not a record, but its call sign is still counted.
    EXPECT_EQ(result.report.CallSigns().at("QL1ABC"), 1);
    EXPECT_EQ(result.File().shortDataFrames, 1);
    EXPECT_EQ(result.File().shortTelemetryFrames, 1);
}

TEST_P(CaptureReaderTest, AVanishedFileIsReportedByItsErrorCode) {
    TempFolder folder;
    const auto result = Load(folder.File("gone"));
    // A missing file is reported through its errno value, ENOENT, and gives no records.
    EXPECT_EQ(result.File().readFailure.code, ENOENT);
    EXPECT_EQ(result.Store().RecordCount(), 0);
}

TEST_P(CaptureReaderTest, AnEmptyFileGivesNothingAndNoError) {
    TempFolder folder;
    const auto result = Load(folder.Write("empty", std::string()));
    // A code of 0 means the read succeeded; an empty file is not a failure.
    EXPECT_EQ(result.File().readFailure.code, 0);
    EXPECT_EQ(result.File().frames, 0);
    EXPECT_EQ(result.Store().RecordCount(), 0);
}

TEST_P(CaptureReaderTest, ItsFilesAreRecognisedByTheirContent) {
    TempFolder folder;
    const std::string text = Format().write({{"2026-04-21 10:30:00", Telemetry(1)}});
    const std::string path = folder.Write("capture.txt", text);
    // The .txt name says nothing about the format, so the reader must be chosen from the content.
    EXPECT_EQ(ReaderForFile(path).name, GetParam());
    // Read without naming a reader, the file gives its record all the same.
    auto result = test::LoadResult{};
    CaptureLoad load(*result.workspace, "");
    // A null reader makes the load detect the format itself.
    load.ReadFiles({path}, nullptr);
    EXPECT_EQ(result.workspace->Store.RecordCount(), 1);
    // No other reader fits it as well: the order of the registry decides nothing.
    const auto fit = Reader().looksLike(path);
    ASSERT_TRUE(fit.has_value());
    for (const CaptureReader& other : CaptureReaders()) {
        if (other.name == GetParam()) continue;
        const auto otherFit = other.looksLike(path);
        // Each other reader either rejects the file or fits it less well by Outranks.
        EXPECT_TRUE(!otherFit || Outranks(*fit, *otherFit)) << other.name;
    }
}

TEST_P(CaptureReaderTest, ItsFilesAreRecognisedAsTheyComeFromElsewhere) {
    // Every format must come with at least one dressing, so this test never passes empty.
    ASSERT_FALSE(Format().dressings.empty());
    for (const Dressing& dressing : Format().dressings) {
        TempFolder folder;
        const std::string text = dressing.dress(Format().write({{"2026-04-21 10:30:00", Telemetry(1)},
                                                                {"2026-04-21 10:30:10", Telemetry(2)},
                                                                {"2026-04-21 10:30:20", Telemetry(3)}}));
        // The .dat name again gives no hint, so the dressed content alone has to select the
        // reader.
        const std::string path = folder.Write("capture.dat", text);
        EXPECT_EQ(ReaderForFile(path).name, GetParam()) << dressing.name;
        auto result = test::LoadResult{};
        CaptureLoad load(*result.workspace, "");
        load.ReadFiles({path}, nullptr);
        result.report = load.Report();
        // The dressing's extra lines must add no records and must not shift the third frame's
        // marker or stamp.
        ASSERT_EQ(result.Store().RecordCount(), 3) << dressing.name;
        EXPECT_EQ(result.Store().At(3).Values[5], 3) << dressing.name;
        EXPECT_EQ(result.Store().At(3).Timestamp, "2026-04-21 10:30:20") << dressing.name;
        EXPECT_TRUE(result.File().readFailure.Ok()) << dressing.name;
    }
}

TEST_P(CaptureReaderTest, ItsDialogFilterIsANameAndPatterns) {
    const std::string_view filter = Reader().dialogFilter;
    // The filter must read "Name (*.ext...)": an opening parenthesis after at least two
    // characters, no further parenthesis until the closing one at the end, and patterns starting
    // with "*.".
    const std::size_t open = filter.find('(');
    ASSERT_NE(open, std::string_view::npos) << filter;
    EXPECT_GT(open, 1u) << filter;
    EXPECT_EQ(filter.find_first_of("()", open + 1), filter.size() - 1) << filter;
    EXPECT_TRUE(filter.ends_with(")")) << filter;
    EXPECT_EQ(filter.substr(open + 1, 2), "*.") << filter;
}

std::vector<std::string_view> ReaderNames() {
    std::vector<std::string_view> names;
    for (const CaptureReader& reader : CaptureReaders()) names.push_back(reader.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Readers, CaptureReaderTest, testing::ValuesIn(ReaderNames()),
                         [](const testing::TestParamInfo<std::string_view>& reader) {
                             std::string name(reader.param);
                             // gtest allows only letters, digits and underscores in parameter
                             // names, so "satnogs-csv" becomes "satnogscsv".
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace pelorin
