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

// How the tests write frames in one reader's format, and which source makes
// a frame telemetry there. Every registered reader needs one.
struct ReaderFormat {
    std::string telemetrySource;
    std::function<std::string(const std::vector<StampedFrame>&)> write;
};

std::string KissFile(const std::vector<StampedFrame>& frames) {
    Bytes capture;
    for (const StampedFrame& stamped : frames) {
        synth::AppendKiss(capture, synth::TimestampFrame(stamped.stamp));
        synth::AppendKiss(capture, stamped.frame);
    }
    return {capture.begin(), capture.end()};
}

std::string ServerLogFile(const std::vector<StampedFrame>& frames) {
    std::string text;
    for (const StampedFrame& stamped : frames) {
        const Bytes withoutCommand(stamped.frame.begin() + 1, stamped.frame.end());
        text += stamped.stamp + " " + synth::ServerLogHex(withoutCommand) + "\n";
    }
    return text;
}

// The frame after its command byte in upper-case hex, as exports write it.
std::string NetworkHex(const Bytes& frame) {
    std::string hex;
    for (std::size_t i = 1; i < frame.size(); ++i) hex += HexByte(frame[i]);
    return hex;
}

std::string IsoTime(std::string stamp) { return stamp.replace(10, 1, "T") + "Z"; }

std::string SatnogsCsvFile(const std::vector<StampedFrame>& frames) {
    std::string text;
    for (const StampedFrame& stamped : frames) text += stamped.stamp + "|" + NetworkHex(stamped.frame) + "\n";
    return text;
}

std::string SatnogsJsonFile(const std::vector<StampedFrame>& frames) {
    std::string text = "[";
    for (const StampedFrame& stamped : frames) {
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

const std::map<std::string_view, ReaderFormat>& Formats() {
    static const std::map<std::string_view, ReaderFormat> formats{
        {"kiss", {"PELOR", KissFile}},
        {"server-log", {"QQ0AB", ServerLogFile}},
        {"satnogs-csv", {"PELOR", SatnogsCsvFile}},
        {"satnogs-json", {"PELOR", SatnogsJsonFile}},
        {"hex-lines", {"PELOR", HexLinesFile}},
    };
    return formats;
}

class CaptureReaderTest : public testing::TestWithParam<std::string_view> {
protected:
    const CaptureReader& Reader() const { return *FindCaptureReader(GetParam()); }
    const ReaderFormat& Format() const { return Formats().at(GetParam()); }
    Bytes Telemetry(std::uint8_t marker) const {
        return synth::TelemetryFrame().Byte(11, marker).Build(Format().telemetrySource);
    }
    test::LoadResult Load(const std::string& path) const {
        auto result = test::LoadResult{};
        CaptureLoad load(*result.workspace, "");
        load.ReadFiles({path}, &Reader());
        result.report = load.Report();
        return result;
    }
};

TEST_P(CaptureReaderTest, EveryReaderHasATestFormat) { EXPECT_TRUE(Formats().contains(GetParam())); }

TEST_P(CaptureReaderTest, GivesARecordPerTelemetryFrameWithItsStamp) {
    TempFolder folder;
    const std::string text = Format().write({{"2026-04-21 10:30:00", Telemetry(1)},
                                             {"2026-04-21 10:30:10", Telemetry(2)},
                                             {"2026-04-21 10:30:20", Telemetry(3)}});
    const auto result = Load(folder.Write("capture", text));
    ASSERT_EQ(result.Store().RecordCount(), 3);
    for (std::int32_t record = 1; record <= 3; ++record) {
        EXPECT_EQ(result.Store().At(record).Values[5], record);
    }
    EXPECT_EQ(result.Store().At(3).Timestamp, "2026-04-21 10:30:20");
    EXPECT_EQ(result.File().timestamps, 3);
    EXPECT_EQ(result.File().PassedOverFrames(), 0);
    EXPECT_EQ(result.report.CallSigns().at(Format().telemetrySource), 3);
}

TEST_P(CaptureReaderTest, CountsWhatItPassesOver) {
    TempFolder folder;
    const Bytes foreign = synth::TelemetryFrame().Build("DL1ABC");
    const Bytes whole = Telemetry(1);
    const Bytes shortFrame(whole.begin(), whole.begin() + 10);
    const Bytes shortTelemetry(whole.begin(), whole.begin() + 60);
    const std::string text = Format().write({{"2026-04-21 10:30:00", foreign},
                                             {"2026-04-21 10:30:10", shortFrame},
                                             {"2026-04-21 10:30:20", shortTelemetry},
                                             {"2026-04-21 10:30:30", Telemetry(4)}});
    const auto result = Load(folder.Write("capture", text));
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Values[5], 4);
    EXPECT_EQ(result.report.CallSigns().at("DL1ABC"), 1);
    EXPECT_EQ(result.File().shortDataFrames, 1);
    EXPECT_EQ(result.File().shortTelemetryFrames, 1);
}

TEST_P(CaptureReaderTest, AVanishedFileIsReportedByItsErrorCode) {
    TempFolder folder;
    const auto result = Load(folder.File("gone"));
    EXPECT_EQ(result.File().readFailure.code, ENOENT);
    EXPECT_EQ(result.Store().RecordCount(), 0);
}

TEST_P(CaptureReaderTest, AnEmptyFileGivesNothingAndNoError) {
    TempFolder folder;
    const auto result = Load(folder.Write("empty", std::string()));
    EXPECT_EQ(result.File().readFailure.code, 0);
    EXPECT_EQ(result.File().frames, 0);
    EXPECT_EQ(result.Store().RecordCount(), 0);
}

TEST_P(CaptureReaderTest, ItsFilesAreRecognisedByTheirContent) {
    TempFolder folder;
    const std::string text = Format().write({{"2026-04-21 10:30:00", Telemetry(1)}});
    const std::string path = folder.Write("capture.txt", text);
    EXPECT_EQ(ReaderForFile(path).name, GetParam());
    // Read without naming a reader, the file gives its record all the same.
    auto result = test::LoadResult{};
    CaptureLoad load(*result.workspace, "");
    load.ReadFiles({path}, nullptr);
    EXPECT_EQ(result.workspace->Store.RecordCount(), 1);
}

std::vector<std::string_view> ReaderNames() {
    std::vector<std::string_view> names;
    for (const CaptureReader& reader : CaptureReaders()) names.push_back(reader.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Readers, CaptureReaderTest, testing::ValuesIn(ReaderNames()),
                         [](const testing::TestParamInfo<std::string_view>& reader) {
                             std::string name(reader.param);
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace pelorin
