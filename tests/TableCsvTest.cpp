#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "output/TableCsvWriter.h"
#include "support/LoadFixture.h"
#include "support/SampleRecord.h"
#include "telemetry/ChannelTable.h"
#include "telemetry/DisplayText.h"

namespace pelorin {
namespace {

using test::TempFolder;

// A small RFC 4180 reader: quoted cells, doubled quotes, LF-ended lines.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& cell = rows.back().back();
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            cell += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            rows.back().emplace_back();
        } else if (!quoted && c == '\n') {
            rows.emplace_back(1);
        } else {
            cell += c;
        }
    }
    if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
    return rows;
}

using test::SampleRecord;
using test::StoreOf;

TEST(TableCsvTest, HeaderNamesEveryChannelWithItsUnit) {
    const auto store = StoreOf({});
    const auto rows = ReadCsv(TableCsvText(*store));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 3 + kChannelCount);
    EXPECT_EQ(rows[0][0], "record");
    EXPECT_EQ(rows[0][1], "time_utc");
    EXPECT_EQ(rows[0][2], "source");
    EXPECT_EQ(rows[0][3], "OBC Time");
    EXPECT_EQ(rows[0][3 + 6], "Battery 1 Volt [V]");
    EXPECT_EQ(rows[0][3 + 11], "Bus 5V Curr [mA]");
    EXPECT_EQ(rows[0][3 + 61], "Inst FIR Output [10e-5]");
}

TEST(TableCsvTest, ValuesInFifteenSignificantDigitsAndStatesAreNamed) {
    TelemetryRecord untimed = SampleRecord();
    untimed.Timestamp = "no stamp";
    untimed.Source = "Station \"A\", B";
    const auto store = StoreOf({SampleRecord(), untimed});
    // A decimal comma in the C library's locale must not reach the file.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::string text = TableCsvText(*store);
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto rows = ReadCsv(text);
    ASSERT_EQ(rows.size(), 3u);
    const auto& row = rows[1];
    ASSERT_EQ(row.size(), 3 + kChannelCount);
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1], "2026-04-21T10:30:00Z");
    EXPECT_EQ(row[2], "pass1.kss");
    EXPECT_EQ(row[3], "1776767400");
    EXPECT_EQ(row[3 + 3], "DETUMB");  // Status ADCS 1
    EXPECT_EQ(row[3 + 4], "SILENT");  // Op Mode 4
    // A text that begins with a sign is no formula to a spreadsheet.
    EXPECT_EQ(row[3 + 31], "'- + -");
    const char* const texts[] = {"8.21", "0.1", "0.333333333333333", "-0.03804", "1e-300", "-5", "2.675"};
    for (std::size_t channel = 6; channel <= 12; ++channel) {
        EXPECT_EQ(row[3 + channel], texts[channel - 6]) << channel;
    }
    EXPECT_EQ(rows[2][0], "2");
    EXPECT_EQ(rows[2][1], "");
    EXPECT_EQ(rows[2][2], "Station \"A\", B");
    EXPECT_NE(text.find(R"(,"Station ""A"", B",)"), std::string::npos);
}

TEST(TableCsvTest, PythonsCsvModuleReadsTheSampleTable) {
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 here";
    TempFolder folder;
    const auto load = test::LoadFiles({PELORIN_SAMPLES_DIR "/pelorin-pass.kss"}, "kiss");
    const std::string table = folder.Write("pass-table.csv", TableCsvText(load.Store()));
    const std::string script = folder.Write("read.py",
                                            "import csv, sys\n"
                                            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                            "    rows = list(csv.DictReader(f))\n"
                                            "print(len(rows), len(rows[0]), rows[19]['time_utc'], rows[19]['source'],\n"
                                            "      rows[19]['Status ADCS'], float(rows[0]['Battery 1 Volt [V]']),\n"
                                            "      float(rows[39]['Battery 1 Volt [V]']))\n");
    FILE* pipe = ::popen(("python3 '" + script + "' '" + table + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char output[512] = {};
    const std::size_t count = std::fread(output, 1, sizeof output - 1, pipe);
    EXPECT_EQ(::pclose(pipe), 0);
    // Python prints a float as the shortest text that reads back the same:
    // for a text of 15 significant digits, that text.
    const auto shortest = [&](std::int32_t record) {
        std::string text;
        AppendTableCsvNumber(text, load.Store().At(record).Values[6]);
        EXPECT_NE(text.find('.'), std::string::npos) << text;
        return text;
    };
    EXPECT_EQ(std::string(output, count), "40 66 2026-04-21T10:33:10Z pelorin-pass.kss DETUMB " + shortest(1) + " " +
                                              shortest(40) + "\n");
}

TEST(TableCsvTest, NumbersAreTheTextOfToChars) {
    // The quick paths (whole numbers, remembered texts) must write just
    // what std::to_chars writes, also where its exponent form is shorter.
    const double values[] = {0,      -0.0,     1,        -1,     7,          10000,   100000, -100000,
                             120000, 1000000,  1e15,     1e16,   1776767400, 4.5e15,  -3e9,   0.1,
                             0.1,    1.0 / 3,  -0.03804, 1e-300, 2.675,      1e21,    1.5,    9007199254740993.0,
                             123456789012345.0, 8.213693877551};
    for (const double value : values) {
        char digits[32];
        const std::string expected(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        for (int pass = 0; pass < 2; ++pass) {
            std::string text = "x";
            AppendShortestNumber(text, value);
            EXPECT_EQ(text, "x" + expected) << expected << " pass " << pass;
        }
    }
    std::string text;
    AppendShortestNumber(text, std::numeric_limits<double>::quiet_NaN());
    AppendShortestNumber(text, std::numeric_limits<double>::infinity());
    EXPECT_EQ(text, "");
}

TEST(TableCsvTest, NumbersHaveFifteenSignificantDigitsInPlainNotation) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {13.758897379999999, "13.75889738"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {-2.0 / 3, "-0.666666666666667"},
        {123456.7890123456, "123456.789012346"},
        {-1.5, "-1.5"},
        {-0.03804, "-0.03804"},
        {99.995, "99.995"},
        {0, "0"},
        {-0.0, "-0"},
        {7, "7"},
        {-5, "-5"},
        {100000, "100000"},
        {-3e9, "-3000000000"},
        {1776767400, "1776767400"},
        {1e15, "1000000000000000"},
        {9007199254740991.0, "9007199254740991"},
        // Beyond 2^53 the last digits are the double's, not the value's.
        {18014398509481988.0, "18014398509482000"},
        {1.5e20, "150000000000000000000"},
        {-1.5e20 - 1.5e5, "-150000000000000000000"},
        {1e21, "1e+21"},
        {1.2345e300, "1.2345e+300"},
        {1e-7, "0.0000001"},
        {-1.5e-7, "-0.00000015"},
        {0.000123456789012345678, "0.000123456789012346"},
        {9.99e-8, "9.99e-08"},
        {1e-300, "1e-300"},
        {5e-324, "4.94065645841247e-324"},
    };
    // A decimal comma in the C library's locale must not reach the file.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            std::string text = "x";
            AppendTableCsvNumber(text, c.value);
            EXPECT_EQ(text, std::string("x") + c.text) << c.text << " pass " << pass;
        }
        // Rounded as the window rounds, the cell shows what the window shows.
        double readBack = 0;
        std::from_chars(c.text, c.text + std::strlen(c.text), readBack);
        EXPECT_EQ(FormatTwoDecimals(readBack, '.'), FormatTwoDecimals(c.value, '.')) << c.text;
    }
    std::setlocale(LC_NUMERIC, before.c_str());
    std::string text;
    AppendTableCsvNumber(text, std::numeric_limits<double>::quiet_NaN());
    AppendTableCsvNumber(text, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(text, "");
}

TEST(TableCsvTest, TextCellsAreNeverFormulasNorBrokenLines) {
    struct Case {
        std::string source;
        // The cell as it stands in the file.
        std::string cell;
    };
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+49 station", "'+49 station"},
        {"-1.5", "'-1.5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"=1,2", "\"'=1,2\""},
        {"a=b", "a=b"},
        {" =b", " =b"},
        {"line\rfeed", "\"line\rfeed\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"line\r\nfeed", "\"line\r\nfeed\""},
        {"\rfirst", "\"\rfirst\""},
    };
    for (const Case& c : cases) {
        TelemetryRecord record = SampleRecord();
        record.Source = c.source;
        record.Values[11] = -1.5;
        const auto store = StoreOf({record});
        const std::string text = TableCsvText(*store);
        EXPECT_NE(text.find(",2026-04-21T10:30:00Z," + c.cell + ",1776767400,"), std::string::npos) << c.source;
        const auto rows = ReadCsv(text);
        ASSERT_EQ(rows.size(), 2u) << c.source;
        ASSERT_EQ(rows[1].size(), 3 + kChannelCount) << c.source;
        const bool guarded = std::string_view("=+-@").find(c.source.front()) != std::string_view::npos;
        EXPECT_EQ(rows[1][2], (guarded ? "'" : "") + c.source) << c.source;
        // Numbers are never guarded.
        EXPECT_EQ(rows[1][3 + 11], "-1.5") << c.source;
    }
}

}  // namespace
}  // namespace pelorin
