/*
 * Tests the export outputs. CsvText writes a unit line and then one line per counted record, each
 * ending in CRLF. TlmReportText lays out a fixed-width report of two channel columns.
 * ExportFileName derives an export's name from the capture's name, and WriteTextFile creates or
 * overwrites a file and reports failures.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "output/CsvWriter.h"
#include "output/ExportPath.h"
#include "output/TextFile.h"
#include "output/TlmReport.h"
#include "support/TempFolder.h"
#include "telemetry/DisplayText.h"

namespace pelorin {
namespace {

// One unit field per channel, each ending in ';', so each line carries 63 semicolons, followed by
// CRLF.
const std::string kUnitLine =
    ";;;;;;V;V;V;V;V;mA;mA;mA;mA;;;mA;mA;mA;mA;mA;mA;C;C;C;C;C;C;C;;;;;;;;;;;;;;;;;;;;"
    "rad/s;rad/s;rad/s;;;;mG;mG;mG;mA;mA;mA;10e-5;;\r\n";

TEST(CsvWriterTest, EmptyStoreGivesTheUnitLineAlone) {
    RecordStore store;
    EXPECT_EQ(CsvText(store, '.'), kUnitLine);
}

TEST(CsvWriterTest, WritesEveryValueInTwoDecimalsWithTheSeparator) {
    RecordStore store;
    // Each value is its own index, with a few replaced by real values. The Timestamp text does not
    // appear in the expected line.
    TelemetryRecord& first = *store.Append();
    first.Timestamp = "2016-04-21 10:20:30";
    for (std::size_t i = 0; i < kChannelCount; ++i) first.Values[i] = static_cast<double>(i);
    first.Values[0] = 1461234030;
    first.Values[6] = 9.773327188;
    first.Values[25] = -0.35487536657;  // a panel temperature byte of 174
    TelemetryRecord& second = *store.Append();
    // 0.125 is expected as "0,13", a half rounded away from zero.
    second.Values.fill(0.125);
    std::string firstLine = "1461234030,00;1,00;2,00;3,00;4,00;5,00;9,77;";
    for (std::size_t i = 7; i < kChannelCount; ++i) {
        firstLine += i == 25 ? "-0,35;" : std::to_string(i) + ",00;";
    }
    std::string secondLine;
    for (std::size_t i = 0; i < kChannelCount; ++i) secondLine += "0,13;";
    EXPECT_EQ(CsvText(store, ','), kUnitLine + firstLine + "\r\n" + secondLine + "\r\n");
}

TEST(CsvWriterTest, RecordsAboveTheCountAreNotWritten) {
    RecordStore store;
    for (int i = 0; i < 5; ++i) store.Append()->Values.fill(1);
    // After Reset only the one newly appended record is written, even though five older records
    // were appended before it. Two newlines mean the unit line plus one record.
    store.Reset();
    store.Append()->Values.fill(2);
    const std::string csv = CsvText(store, '.');
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), ';'), 2 * 63);
}

TEST(TlmReportTest, LaysOutTitleAndChannelPairsInFixedWidths) {
    TelemetryRecord record;
    record.Values[0] = 1461234030;
    record.Values[3] = 0;
    record.Values[25] = -0.35487536657;
    record.Values[6] = 9.773327188;
    record.Values[31] = 5;
    auto texts = RecordDisplayTexts(record, '.');
    texts[61] = "typed value too long";
    const std::string report = TlmReportText(texts);

    std::vector<std::string> lines;
    // Splits on CRLF. Text after the last CRLF is dropped, so every expected line must end in
    // CRLF.
    for (std::size_t start = 0, end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(report.substr(start, end - start));
    }
    // The 34 lines are the title, the '=' rule, a blank line and 31 rows of channel pairs.
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0].size(), 61u);
    EXPECT_EQ(lines[0].substr(0, 25), "Pelorin Telemetry Decoder");
    EXPECT_EQ(lines[1], std::string(61, '='));
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "OBC Time" + std::string(34, ' ') + "1461234030" + std::string(10, ' ') + " |  " +
                            "Packet Number" + std::string(29, ' ') + "0" + std::string(9, ' ') + std::string(8, ' '));
    // Offset 108 is where the right-hand value column starts: a 42-character label, 10-character
    // value, 10-character unit and 4-character " |  " on the left, then a 42-character right
    // label.
    EXPECT_EQ(lines[4].substr(42 + 20 + 4 + 42, 10), "OFF       ");
    EXPECT_EQ(lines[6].substr(0, 62), "Battery 1 Volt" + std::string(28, ' ') + "9.77      V         ");
    EXPECT_EQ(lines[18].substr(66 + 42, 10), " - + -    ");
    EXPECT_EQ(lines[33], "MT Curr Z" + std::string(33, ' ') + "0.00      mA        " + " |  " + "Inst FIR Output" +
                             std::string(27, ' ') + "typed value too long" + "10e-5   ");
    EXPECT_EQ(report.find("Accel. Norm"), std::string::npos);
    for (std::size_t i = 3; i < 33; ++i) EXPECT_EQ(lines[i].size(), 42u + 10 + 10 + 4 + 42 + 10 + 8) << i;
}

struct ExportNameCase {
    const char* capture;
    const char* csv;
};

class ExportFileNameTest : public testing::TestWithParam<ExportNameCase> {};

// Only the last path component's final extension is replaced, whatever its case. "/data/table.csv"
// becomes "table.csv.csv", so the export name never equals the capture's name.
TEST_P(ExportFileNameTest, ReplacesOnlyTheFileNamesExtension) {
    EXPECT_EQ(ExportFileName(GetParam().capture, "csv"), GetParam().csv);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExportFileNameTest,
    testing::Values(ExportNameCase{"/data/pass1.kss", "/data/pass1.csv"},
                    ExportNameCase{"/data/run.2/pass.kss", "/data/run.2/pass.csv"},
                    ExportNameCase{"/data/run.2/pass", "/data/run.2/pass.csv"},
                    ExportNameCase{"/data/pass.tar.kss", "/data/pass.tar.csv"},
                    ExportNameCase{"/data/.hidden", "/data/.hidden.csv"},
                    ExportNameCase{"pass1.KSS", "pass1.csv"},
                    ExportNameCase{"/data/table.csv", "/data/table.csv.csv"}));

// A missing parent folder is expected to fail with ENOENT rather than be created. Writing "new"
// over a longer file must leave exactly "new", so the old content is truncated.
TEST(TextFileTest, ReportsAFileThatCannotBeCreated) {
    test::TempFolder folder;
    const FileResult missingFolder = WriteTextFile(folder.File("none/out.csv"), "x");
    EXPECT_EQ(missingFolder.code, ENOENT);
    const std::string path = folder.File("out.csv");
    ASSERT_TRUE(WriteTextFile(path, "old and longer").Ok());
    ASSERT_TRUE(WriteTextFile(path, "new").Ok());
    EXPECT_EQ(test::ReadFileBytes(path), "new");
}

}  // namespace
}  // namespace pelorin
