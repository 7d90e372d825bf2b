/*
 * Checks how RecordSelection picks channels and time ranges, and that the selected CSV, table CSV
 * and JSON-lines outputs hold only the chosen records and channels. Channel texts go through
 * ParseChannels, which returns either a list or an error string. Times go through ParseTime, whose
 * RangeEnd argument decides how a date alone is widened. A default-constructed selection counts as
 * everything and must reproduce the full outputs byte for byte.
 */
#include <gtest/gtest.h>

#include <memory>

#include "output/CsvWriter.h"
#include "output/JsonlWriter.h"
#include "output/RecordSelection.h"
#include "output/TableCsvWriter.h"
#include "telemetry/ChannelTable.h"

namespace pelorin {
namespace {

// One channel text with either its expected channel list or its expected error message.
struct ChannelsCase {
    const char* text;
    std::vector<std::size_t> channels;
    // Empty when the text is good.
    const char* error;
};

class ParseChannelsTest : public testing::TestWithParam<ChannelsCase> {};

TEST_P(ParseChannelsTest, NumbersRangesAndNames) {
    std::string error;
    const auto channels = RecordSelection::ParseChannels(GetParam().text, error);
    // The first character of the expected error tells the two kinds of case apart, so an empty
    // string means the text must parse.
    if (*GetParam().error == '\0') {
        ASSERT_TRUE(channels.has_value()) << error;
        EXPECT_EQ(*channels, GetParam().channels);
    } else {
        EXPECT_FALSE(channels.has_value());
        EXPECT_EQ(error, GetParam().error);
    }
}

// A range expands inclusively and the given order is kept, so "62,0" stays {62, 0}. Spaces around
// items are trimmed. A name matches with or without its "[V]" suffix, but only in its exact case
// and with its own unit. "5-3" is refused as a range, while "-1" is read as a name.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseChannelsTest,
    testing::Values(ChannelsCase{"6,7,23-29", {6, 7, 23, 24, 25, 26, 27, 28, 29}, ""},
                    ChannelsCase{"0", {0}, ""}, ChannelsCase{"62,0", {62, 0}, ""},
                    ChannelsCase{" 6 , 7 - 8 ", {6, 7, 8}, ""},
                    ChannelsCase{"Battery 1 Volt,Op Mode,Battery 2 Volt [V]", {6, 4, 7}, ""},
                    ChannelsCase{"Panel -Y Curr,3", {20, 3}, ""},
                    ChannelsCase{"63", {}, "no channel 63; channels are 0 to 62"},
                    ChannelsCase{"5-3", {}, "no channel 5-3; channels are 0 to 62"},
                    ChannelsCase{"0-63", {}, "no channel 0-63; channels are 0 to 62"},
                    ChannelsCase{"6,,7", {}, "an empty channel in \"6,,7\""},
                    ChannelsCase{"", {}, "an empty channel in \"\""},
                    ChannelsCase{"battery 1 volt", {}, "no channel named \"battery 1 volt\""},
                    ChannelsCase{"Battery 1 Volt [mV]", {}, "no channel named \"Battery 1 Volt [mV]\""},
                    ChannelsCase{"-1", {}, "no channel named \"-1\""}));

// Channel k holds marker + k/100, so channel 0 is the bare marker. With marker 2, channel 7 holds
// 2.07, and a kept record can be identified from Values[0].
TelemetryRecord Stamped(const std::string& stamp, double marker) {
    TelemetryRecord record;
    record.Timestamp = stamp;
    record.Source = "pass.kss";
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        record.Values[channel] = marker + static_cast<double>(channel) / 100;
    }
    return record;
}

TEST(RecordSelectionTest, ATimeRangeIncludesBothEndsAndLeavesOutRecordsWithoutATime) {
    // Records 1 to 4 fall just before, at, after and just past the 10:30:00 to 10:31:00 span.
    // Records 5 and 6 have no readable time.
    const TelemetryRecord records[] = {Stamped("2026-04-21 10:29:59", 1), Stamped("2026-04-21 10:30:00", 2),
                                       Stamped("2026-04-21 10:31:00", 3), Stamped("2026-04-21 10:31:01", 4),
                                       Stamped("", 5), Stamped("garbage stamp text", 6)};
    struct Case {
        const char* from;
        const char* to;
        std::vector<double> kept;
    };
    // Records without a time are kept only when neither end is set. 12:30:00+02:00 is 10:30:00Z,
    // so record 1 (10:29:59) is dropped. An end of 10:30:00.5Z still keeps 10:30:00.
    const Case cases[] = {
        {nullptr, nullptr, {1, 2, 3, 4, 5, 6}},
        {"2026-04-21T10:30:00Z", "2026-04-21 10:31:00", {2, 3}},
        {"2026-04-21T12:30:00+02:00", nullptr, {2, 3, 4}},
        {nullptr, "2026-04-21T10:30:00.5Z", {1, 2}},
        {"2026-04-21", nullptr, {1, 2, 3, 4}},
        {"2026-04-22", nullptr, {}},
        // A date alone is its whole day, at either end.
        {nullptr, "2026-04-21", {1, 2, 3, 4}},
        {"2026-04-21", "2026-04-21", {1, 2, 3, 4}},
        {nullptr, "2026-04-20", {}},
    };
    for (const Case& c : cases) {
        RecordSelection selection;
        // ParseTime is dereferenced without a check, so every text in the cases must be valid.
        // Start and End make a date alone mean the beginning or the close of its day.
        if (c.from != nullptr) selection.SetFrom(*RecordSelection::ParseTime(c.from, RangeEnd::Start));
        if (c.to != nullptr) selection.SetTo(*RecordSelection::ParseTime(c.to, RangeEnd::End));
        std::vector<double> kept;
        for (const TelemetryRecord& record : records) {
            if (selection.Keeps(record)) kept.push_back(record.Values[0]);
        }
        EXPECT_EQ(kept, c.kept) << (c.from ? c.from : "-") << " " << (c.to ? c.to : "-");
    }
    // Refused here are a word, a time without seconds, month 13 and a day-first date.
    for (const char* bad : {"yesterday", "2026-04-21 10:30", "2026-13-01", "21.04.2026"}) {
        EXPECT_FALSE(RecordSelection::ParseTime(bad, RangeEnd::Start).has_value()) << bad;
    }
}

TEST(RecordSelectionTest, EveryOutputHoldsTheChosenRecordsAndChannelsWithTheirNumbers) {
    auto store = std::make_unique<RecordStore>();
    *store->Append() = Stamped("2026-04-21 10:30:00", 1);
    *store->Append() = Stamped("2026-04-21 10:31:00", 2);
    *store->Append() = Stamped("2026-04-21 10:32:00", 3);
    // Channels come out in the order asked, 7, 3, 0, and the time bound leaves records 2 and 3.
    RecordSelection selection;
    selection.SetChannels({7, 3, 0});
    selection.SetFrom(*RecordSelection::ParseTime("2026-04-21T10:31:00Z", RangeEnd::Start));
    // The record column is the record's 1-based place in the store, not its place in the
    // selection. The time is rewritten as UTC ISO text.
    EXPECT_EQ(SelectedTableCsvText(*store, selection),
              "record,time_utc,source,Battery 2 Volt [V],Status ADCS,OBC Time\n"
              "2,2026-04-21T10:31:00Z,pass.kss,2.07,2.03,2\n"
              "3,2026-04-21T10:32:00Z,pass.kss,3.07,3.03,3\n");
    // With ',' as the decimal mark the fields are split by ';', and every value keeps two
    // decimals, so channel 0 prints as 2,00.
    EXPECT_EQ(SelectedCsvText(*store, selection, ','), "V;;;\r\n2,07;2,03;2,00;\r\n3,07;3,03;3,00;\r\n");
    // Each kept record is one line that keeps the stored timestamp and adds time_utc. Two line
    // feeds therefore mean two records.
    const std::string lines = SelectedJsonLines(*store, selection);
    EXPECT_EQ(lines.substr(0, lines.find('\n')),
              R"({"record": 2, "timestamp": "2026-04-21 10:31:00", "values": [2.07, 2.03, 2], )"
              R"("time_utc": "2026-04-21T10:31:00Z", "source": "pass.kss"})");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    // Everything chosen is the full outputs, byte for byte.
    const RecordSelection everything;
    EXPECT_TRUE(everything.IsEverything());
    EXPECT_EQ(SelectedCsvText(*store, everything, '.'), CsvText(*store, '.'));
    EXPECT_EQ(SelectedTableCsvText(*store, everything), TableCsvText(*store));
    EXPECT_EQ(SelectedJsonLines(*store, everything), JsonLines(*store));
}

}  // namespace
}  // namespace pelorin
