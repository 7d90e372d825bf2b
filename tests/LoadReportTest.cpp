/*
 * Checks LoadReport's counting and its texts. It covers call-sign counts across copy, move and
 * self assignment, and the per-file numbers of malformed lines. It also covers escaping of control
 * bytes in file names and call signs, and how time stamp frames with no frame to stamp are
 * reported. Reports come either from ReportCounting or from loading files written into a
 * TempFolder. The checks read CallSigns, Files, SummaryText and StatusText.
 */
#include <gtest/gtest.h>

#include <utility>

#include "capture/CaptureLoad.h"
#include "support/LoadFixture.h"
#include "telemetry/LoadReport.h"
#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

using synth::KissEncode;
using synth::TimestampFrame;
using test::Join;
using test::TempFolder;

// A fresh report that counts each listed call sign once per listing, so {"PELOR", "PELOR"} gives
// PELOR 2.
LoadReport ReportCounting(std::initializer_list<std::string_view> callSigns) {
    LoadReport report;
    for (const std::string_view callSign : callSigns) report.CountCallSign(callSign);
    return report;
}

TEST(LoadReportTest, AReportAssignedFromAnotherCountsOnItsOwn) {
    // Each assignment leaves the source (or a temporary) to be changed or
    // destroyed; the sanitizer build tells any use of what it held.
    LoadReport copied = ReportCounting({"OLD", "OLD"});
    {
        const LoadReport source = ReportCounting({"PELOR", "PELOR", "QL1ABC"});
        // Copy assignment replaces OLD 2 with PELOR 2 and QL1ABC 1. The source dies at the closing
        // brace, so later counts must live in copied's own storage.
        copied = source;
    }
    copied.CountCallSign("QL1ABC");
    copied.CountCallSign("QL1ABC");
    copied.CountCallSign("PELOR");

    LoadReport moved = ReportCounting({"OLD"});
    // Move assignment from a temporary drops OLD, and counting goes on after the temporary is
    // gone.
    moved = ReportCounting({"PELOR", "QL1ABC", "QL1ABC"});
    moved.CountCallSign("QL1ABC");
    moved.CountCallSign("PELOR");

    LoadReport self = ReportCounting({"PELOR"});
    const LoadReport& alias = self;
    // Self assignment through a reference must keep PELOR 1, which the next count makes 2.
    self = alias;
    self.CountCallSign("PELOR");

    // Copy construction from copied while it holds PELOR 3 and QL1ABC 3. The two are then counted
    // apart, to show that neither shares the other's counts.
    LoadReport constructed(copied);
    copied.CountCallSign("PELOR");
    constructed.CountCallSign("QL1ABC");

    using Counts = std::map<std::string, std::int64_t, std::less<>>;
    // copied holds QL1ABC 1+2 and PELOR 2+1+1. constructed holds 3 and 3 from the copy, plus one
    // more QL1ABC.
    EXPECT_EQ(copied.CallSigns(), (Counts{{"QL1ABC", 3}, {"PELOR", 4}}));
    EXPECT_EQ(moved.CallSigns(), (Counts{{"QL1ABC", 3}, {"PELOR", 2}}));
    EXPECT_EQ(self.CallSigns(), (Counts{{"PELOR", 2}}));
    EXPECT_EQ(constructed.CallSigns(), (Counts{{"QL1ABC", 4}, {"PELOR", 3}}));
}

// Two exports whose faulty lines are each counted from line 1 of their own file.
TEST(LoadReportTest, LineNumbersOfPassedOverLinesBelongToTheirOwnFile) {
    TempFolder folder;
    // A hex line of a telemetry frame with its own "Last Command" byte.
    const auto line = [](std::uint8_t marker) {
        // Byte 0 is left out of the hex, and each line starts with an ISO time and a space.
        const synth::Bytes frame = synth::TelemetryFrame().Byte(11, marker).Build();
        std::string hex = "2026-04-21T10:30:00Z ";
        for (std::size_t i = 1; i < frame.size(); ++i) hex += HexByte(frame[i]);
        return hex;
    };
    const std::string first = folder.Write("first.txt", line(1) + "\nnot-a-time ZZ\n" + line(2) + "Q\n");
    const std::string second = folder.Write("second.txt", line(3) + "\n" + line(4) + "Q\n" + line(5) + "\n");
    auto workspace = std::make_unique<TelemetryWorkspace>();
    CaptureLoad twoFiles(*workspace, "");
    twoFiles.ReadFiles({first, second}, nullptr);
    const LoadReport& report = twoFiles.Report();
    ASSERT_EQ(report.Files().size(), 2u);
    EXPECT_EQ(report.Files()[0].malformedLineNumbers, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(report.Files()[1].malformedLineNumbers, (std::vector<std::int64_t>{2}));
    const std::string summary = report.SummaryText();
    // A malformed line still counts among the frames: three lines give 3 frames, with 1 or 2
    // records.
    EXPECT_NE(summary.find(first + ": 3 frames, 1 telemetry record, 1 time stamp\n"
                                   "  passed over: 2 malformed lines (2, 3)\n" +
                           second + ": 3 frames, 2 telemetry records, 2 time stamps\n"
                                    "  passed over: 1 malformed line (2)\n"),
              std::string::npos)
        << summary;
    // The line of the whole load names no numbers: they would read as lines of one file.
    const std::string status = report.StatusText();
    EXPECT_NE(status.find("passed over: 3 malformed lines"), std::string::npos) << status;
    EXPECT_EQ(status.find("malformed lines ("), std::string::npos) << status;
}

TEST(LoadReportTest, ControlCharactersOfNamesAndCallSignsAreEscaped) {
    TempFolder folder;
    // A data frame whose source call sign holds ESC. It goes into CallSigns and must be printed
    // escaped.
    const synth::Bytes foreign = synth::DataFrame("CQ", "DL\x1b[2J", synth::Bytes(20, 0x41));
    const std::string capture =
        folder.Write("pass\x1b]0;owned\x07\r.kss", Join({KissEncode(foreign), KissEncode(synth::TelemetryFrame().Build())}));
    // This file is never written, so reading it fails and its name shows up in the could-not-read
    // texts.
    const std::string missing = folder.File("gone\x9b" "1m\x7f.kss");
    const auto result = test::LoadFiles({capture, missing}, "kiss");
    // The checks use the folder path as it is, which matches only while that path has no control
    // bytes.
    const std::string escapedFolder = folder.Path().string();
    for (const std::string& text : {result.report.SummaryText(), result.report.StatusText()}) {
        // Every byte other than LF must be printable ASCII. 0x7F and bytes of 0x80 or more count
        // as control, so \x9b and \x7f must appear as escapes.
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << "byte " << int{byte} << " in " << text;
        }
    }
    const std::string summary = result.report.SummaryText();
    // Each such byte becomes \xNN in lowercase hex; CR shows as \x0d.
    EXPECT_NE(summary.find(escapedFolder + "/pass\\x1b]0;owned\\x07\\x0d.kss: 2 frames, 1 telemetry record"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find(escapedFolder + "/gone\\x9b1m\\x7f.kss: could not be read: "), std::string::npos) << summary;
    EXPECT_NE(summary.find("Source call signs: DL\\x1b[2J 1; PELOR 1\n"), std::string::npos) << summary;
    EXPECT_NE(result.report.StatusText().find("could not read " + escapedFolder + "/gone\\x9b1m\\x7f.kss ("),
              std::string::npos)
        << result.report.StatusText();
}

TEST(LoadReportTest, TimeStampFramesWithoutAFrameToStampAreToldForWhatTheyAre) {
    TempFolder folder;
    const synth::Bytes stamp = KissEncode(TimestampFrame("2026-04-21 10:30:00"));
    const synth::Bytes telemetry = KissEncode(synth::TelemetryFrame().Build());
    struct Case {
        synth::Bytes capture;
        std::string line;
    };
    // Case 1 pairs every stamp with a frame, so none is unused. In case 3 the stamp comes after
    // the last frame and stamps nothing. In case 2, the first two stamps are replaced before the
    // telemetry frame and the last two follow it, leaving 4 of 5 unused.
    const Case cases[] = {
        {Join({stamp, telemetry, stamp, telemetry}), ": 4 frames, 2 telemetry records, 2 time stamps\n"},
        // Each stamp replaced by the next before any frame, and the last one at the end.
        {Join({stamp, stamp, stamp, telemetry, stamp, stamp}),
         ": 6 frames, 1 telemetry record, 5 time stamps (4 time stamp frames without a frame to stamp)\n"},
        {Join({telemetry, stamp}),
         ": 2 frames, 1 telemetry record, 1 time stamp (1 time stamp frame without a frame to stamp)\n"},
    };
    for (const Case& c : cases) {
        // Each case overwrites capture.kss in the same folder and loads it alone.
        const auto result = test::LoadCapture(folder, c.capture);
        const std::string summary = result.report.SummaryText();
        EXPECT_NE(summary.find("capture.kss" + c.line), std::string::npos) << summary;
    }
}

}  // namespace
}  // namespace pelorin
