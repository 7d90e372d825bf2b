/*
 * Tests chart data from building time- or record-keyed series out of a record store through to the
 * saved setup. Covered are breaks at long gaps, extending a series with new records, planning
 * panels and axes from channels, running means and point statistics, writing visible points as
 * CSV, and reading and writing chart setups as JSON. Small helpers fill a RecordStore with records
 * that hold only two channel values and an optional stamp. They compare series and setups field by
 * field, with NaN counted equal to NaN. Most tests are table-driven: each row gives an input and
 * its exact result, and a trace names the failing row.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "output/ChartDataCsv.h"
#include "output/ChartSetup.h"
#include "support/TempFolder.h"
#include "telemetry/ChartPanels.h"
#include "telemetry/ChartSeries.h"
#include "telemetry/DisplayText.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

using test::TempFolder;

// Quiet NaN marks a missing value in records and in expected results; the infinities check that
// non-finite values are left out of means, statistics and CSV cells.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Channel indices of the two values each test record carries; the CSV test shows their column
// headers as Battery 1 Volt [V] and Bus 5V Curr [mA]. Every other channel of a record keeps its
// cleared default.
constexpr std::size_t kVolt = 6;
constexpr std::size_t kCurrent = 11;
// 2026-04-21 10:00:00 UTC.
constexpr std::int64_t kPassStart = 1776765600;

// Turns an offset from kPassStart into a stamp by scaling whole seconds to the microseconds
// StampOfMicroseconds takes; an offset of 10 gives the stamp of kPassStart plus 10 s.
std::string StampAt(std::int64_t secondsAfterStart) {
    return StampOfMicroseconds((kPassStart + secondsAfterStart) * 1000000);
}

// A record at a time after the start (nothing: no stamp) with two values.
struct RecordAt {
    // An empty optional stores the record without a stamp, so a time series must leave it out and
    // count it in recordsWithoutTime.
    std::optional<std::int64_t> seconds;
    double volt;
    double current;
};

// Appends one store record per entry in span order, so store order and record numbers, counted
// from 1, follow the list and not the stamps.
void AppendRecords(RecordStore& store, std::span<const RecordAt> records) {
    for (const RecordAt& at : records) {
        // Clearing the record first gives every field not set below its default value, whatever
        // Append handed back.
        TelemetryRecord* record = store.Append();
        *record = {};
        // A missing time leaves Timestamp empty, which is how an unstamped frame is stored here.
        record->Timestamp = at.seconds ? StampAt(*at.seconds) : "";
        record->Values[kVolt] = at.volt;
        record->Values[kCurrent] = at.current;
    }
}

// Lets a test pass a braced list of records directly, since a braced list does not convert to
// std::span by itself.
void AppendRecords(RecordStore& store, std::initializer_list<RecordAt> records) {
    AppendRecords(store, std::span<const RecordAt>(records.begin(), records.size()));
}

// Two passes an hour apart, 10 s between frames, with a frame without a
// stamp and a late frame of the first pass stored after the second.
std::unique_ptr<RecordStore> TwoPasses() {
    auto store = std::make_unique<RecordStore>();
    // Store order gives record numbers 1 to 9: the unstamped frame is record 4, and the late frame
    // at 25 s is record 8, stored after records 6 and 7 of the second pass; record 2's current is
    // NaN.
    AppendRecords(*store, {{0, 3.9, 100},
                           {10, 3.91, kNaN},
                           {20, 3.92, 102},
                           {std::nullopt, 3.93, 103},
                           {30, 3.94, 104},
                           {3600, 4.1, 200},
                           {3610, 4.11, 201},
                           {25, 3.95, 105},
                           {3620, 4.12, 202}});
    return store;
}

// Rows of a series built from this list follow its order: row 0 holds the voltage, row 1 the
// current.
const std::vector<std::size_t> kCharted{kVolt, kCurrent};

// NaN never compares equal to itself, so two NaNs count as the same value here; every other pair
// needs plain equality.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// ASSERT_EQ returns from this helper only, so a size mismatch skips the element loop while the
// failure is still recorded for the calling test.
void ExpectSameValues(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(SameDouble(actual[i], expected[i])) << "at " << i << ": " << actual[i] << " vs " << expected[i];
    }
}

// Compares every field of two series, with NaN-aware equality for each row of values, so that a
// built and an extended series can be checked to be identical.
void ExpectSameSeries(const ChartSeries& actual, const ChartSeries& expected) {
    EXPECT_EQ(actual.mode, expected.mode);
    EXPECT_EQ(actual.channels, expected.channels);
    EXPECT_EQ(actual.keys, expected.keys);
    EXPECT_EQ(actual.records, expected.records);
    ASSERT_EQ(actual.values.size(), expected.values.size());
    for (std::size_t row = 0; row < actual.values.size(); ++row) ExpectSameValues(actual.values[row], expected.values[row]);
    EXPECT_EQ(actual.recordsWithoutTime, expected.recordsWithoutTime);
    EXPECT_EQ(actual.gapLimitSeconds, expected.gapLimitSeconds);
    EXPECT_EQ(actual.breaks, expected.breaks);
}

// Every point other than a break carries its record's values.
void ExpectPointsHoldTheirRecords(const ChartSeries& series, const RecordStore& store) {
    // Record number 0 in series.records marks a break point, which must carry NaN in every row;
    // any other number is looked up in the store, and its value for the row's channel must match,
    // NaN included.
    for (std::size_t point = 0; point < series.keys.size(); ++point) {
        for (std::size_t row = 0; row < series.channels.size(); ++row) {
            const double expected =
                series.records[point] == 0 ? kNaN : store.At(series.records[point]).Values[series.channels[row]];
            EXPECT_TRUE(SameDouble(series.values[row][point], expected)) << "point " << point << " row " << row;
        }
    }
}

// In time order the TwoPasses store gives 0, 10, 20, 25 (record 8), 30, a break, then 3600, 3610
// and 3620; the late record is sorted into place rather than kept in store order, and unstamped
// record 4 is dropped.
TEST(ChartSeriesTest, TimeSeriesBreaksOnceBetweenPassesAndLeavesOutUnstampedRecords) {
    const auto store = TwoPasses();
    const ChartSeries series = BuildChartSeries(*store, kCharted, ChartAxisMode::Time);
    // Spacings 10 10 5 5 3570 10 10: the median is 10.
    EXPECT_EQ(series.gapLimitSeconds, 50);
    EXPECT_EQ(series.recordsWithoutTime, 1);
    EXPECT_EQ(series.breaks, 1);
    // The break gets record number 0 and sits between record 5 at 30 s and record 6 at 3600 s,
    // because that 3570 s gap exceeds the 50 s limit.
    EXPECT_EQ(series.records, (std::vector<std::int32_t>{1, 2, 3, 8, 5, 0, 6, 7, 9}));
    const double start = static_cast<double>(kPassStart);
    // The break repeats the key of the point before it, 30 s, so the keys stay sorted and the
    // break takes no width on the axis.
    EXPECT_EQ(series.keys, (std::vector<double>{start, start + 10, start + 20, start + 25, start + 30, start + 30,
                                                start + 3600, start + 3610, start + 3620}));
    EXPECT_TRUE(std::is_sorted(series.keys.begin(), series.keys.end()));
    ExpectPointsHoldTheirRecords(series, *store);
    EXPECT_TRUE(std::isnan(series.values[1][1])) << "a NaN of a record stays";
}

TEST(ChartSeriesTest, RecordSeriesKeepsEveryRecordInStoreOrderWithoutBreaks) {
    const auto store = TwoPasses();
    // Channel 63 is unknown and kVolt is listed twice, checking that unknown channels are dropped
    // and a repeat collapses while first-seen order is kept.
    const std::vector<std::size_t> withUnknown{kVolt, 63, kCurrent, kVolt};
    const ChartSeries series = BuildChartSeries(*store, withUnknown, ChartAxisMode::Record);
    EXPECT_EQ(series.channels, kCharted) << "a channel beyond 62 gives no row, one given twice one row";
    EXPECT_EQ(series.values.size(), kCharted.size());
    // In record mode each point's key is its record number, unstamped record 4 included, and late
    // record 8 stays in store order.
    EXPECT_EQ(series.keys, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(series.records, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(series.breaks, 0);
    EXPECT_EQ(series.recordsWithoutTime, 0);
    ExpectPointsHoldTheirRecords(series, *store);
}

TEST(ChartSeriesTest, DefaultGapLimitIsFiveMedianSpacingsAndAtLeastOneSecond) {
    struct Case {
        std::vector<double> times;
        double limit;
    };
    // Each row gives sorted times and the expected limit: five times the median spacing, raised to
    // 1 s when smaller, and 0 when fewer than two times give no spacing. For example 0, 1, 2, 3,
    // 4, 1000, 1001 have spacings 1, 1, 1, 1, 996, 1 with median 1, so the limit is 5; one long
    // gap does not move the median.
    const Case cases[] = {
        {{}, 0},
        {{100}, 0},
        {{0, 10}, 50},
        {{0, 10, 20, 21}, 50},
        {{0, 2, 6}, 15},  // an even count of spacings: the mean of the middle two
        {{0, 1, 2, 3, 4, 1000, 1001}, 5},
        {{0, 0.1, 0.2}, 1},
        {{7, 7, 7}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultGapLimitSeconds(c.times), c.limit) << "with " << c.times.size() << " times";
    }
}

TEST(ChartSeriesTest, ChosenGapLimitBreaksOnlyLongerGaps) {
    struct Case {
        double limit;
        std::int32_t breaks;
    };
    // The gaps of the two passes: 10 10 5 5 3570 10 10.
    const Case cases[] = {{3600, 0}, {3570, 0}, {3569, 1}, {10, 1}, {9.5, 5}, {5, 5}, {4, 7}};
    const auto store = TwoPasses();
    for (const Case& c : cases) {
        // A given limit replaces the automatic one and is kept unchanged in gapLimitSeconds.
        const ChartSeries series = BuildChartSeries(*store, kCharted, ChartAxisMode::Time, c.limit);
        EXPECT_EQ(series.gapLimitSeconds, c.limit);
        EXPECT_EQ(series.breaks, c.breaks) << "limit " << c.limit;
        // Each break is exactly one record number 0, so their count equals breaks.
        EXPECT_EQ(std::count(series.records.begin(), series.records.end(), 0), c.breaks);
        // A break lies between two records, so the keys on either side of it give the length of
        // the gap it marks.
        for (std::size_t point = 1; point + 1 < series.keys.size(); ++point) {
            if (series.records[point] != 0) continue;
            EXPECT_GT(series.keys[point + 1] - series.keys[point - 1], c.limit);
            EXPECT_EQ(series.keys[point], series.keys[point - 1]) << "a break ends the record before it";
            EXPECT_NE(series.records[point + 1], 0) << "one break per gap";
        }
    }
}

TEST(ChartSeriesTest, ExtendingAgreesWithBuildingOverAllRecords) {
    // In time order, with gaps of several lengths and a frame without stamp.
    const std::vector<RecordAt> records{
        {0, 1, 2},    {4, 2, 3},    {8, 3, 4},   {std::nullopt, 4, 5}, {12, 5, 6},    {600, 6, kNaN},
        {604, 7, 8},  {604, 8, 9},  {640, 9, 1}, {644, 1, 2},          {5000, 2, 3},  {5004, 3, 4},
    };
    // Each split builds a series from the first split records, then appends the rest and extends.
    // Split 0 starts from an empty store, 12 extends with nothing, and the others cut before and
    // after the unstamped frame and inside each pass.
    const std::size_t splits[] = {0, 1, 2, 3, 4, 6, 9, 11, 12};
    for (const ChartAxisMode mode : {ChartAxisMode::Time, ChartAxisMode::Record}) {
        for (const std::size_t split : splits) {
            auto store = std::make_unique<RecordStore>();
            AppendRecords(*store, std::span(records).first(split));
            ChartSeries extended = BuildChartSeries(*store, kCharted, mode);
            const std::size_t before = extended.keys.size();
            AppendRecords(*store, std::span(records).subspan(split));
            // The new records are numbered split + 1 to RecordCount with both ends included, since
            // the store numbers records from 1; the returned index of the first added point must
            // equal the old point count.
            const auto first = ExtendChartSeries(extended, *store, static_cast<std::int32_t>(split) + 1,
                                                 store->RecordCount());
            ASSERT_TRUE(first.has_value()) << "split " << split;
            EXPECT_EQ(*first, before);
            // In time mode the rebuild takes the extended series' gap limit, so both place breaks
            // by the same limit and the comparison checks only how points and breaks are added.
            const std::optional<double> limit =
                mode == ChartAxisMode::Time ? std::optional(extended.gapLimitSeconds) : std::nullopt;
            SCOPED_TRACE("split " + std::to_string(split));
            ExpectSameSeries(extended, BuildChartSeries(*store, kCharted, mode, limit));
        }
    }
}

TEST(ChartSeriesTest, ExtendingRefusesARecordBeforeTheLastPointAndLeavesTheSeries) {
    auto store = std::make_unique<RecordStore>();
    AppendRecords(*store, {{0, 1, 1}, {10, 2, 2}, {20, 3, 3}});
    ChartSeries series = BuildChartSeries(*store, kCharted, ChartAxisMode::Time);
    const ChartSeries before = series;
    // Record 6 at 15 s falls before 30 s, the time of the last point record 5 would give, so the
    // whole range 4 to 6 is refused and none of it, not even records 4 or 5, is added.
    AppendRecords(*store, {{std::nullopt, 4, 4}, {30, 5, 5}, {15, 6, 6}});
    EXPECT_FALSE(ExtendChartSeries(series, *store, 4, 6).has_value());
    ExpectSameSeries(series, before);

    // The series still ends at 20 s, so record 7 at 20 s is not earlier than its last point and is
    // accepted; an equal time goes after the existing point.
    AppendRecords(*store, {{20, 7, 7}});
    const auto first = ExtendChartSeries(series, *store, 7, 7);
    ASSERT_TRUE(first.has_value()) << "a record of the last point's second goes at the end";
    EXPECT_EQ(series.records.back(), 7);
}

TEST(ChartPanelsTest, ChannelsArePlannedByUnitAndStateKind) {
    struct Axis {
        std::string key;
        std::string label;
        std::vector<std::size_t> channels;
    };
    struct Panel {
        Axis left;
        std::optional<Axis> right;
    };
    struct Case {
        std::vector<std::size_t> channels;
        bool stackAll;
        std::vector<Panel> panels;
    };
    // Each case gives channels, the stacking flag and the expected panels. Channels sharing a unit
    // or state kind share an axis in first-seen order. Two kinds share one panel as left and right
    // axes, while three kinds give one panel each. Stacking gives each channel its own panel, and
    // unknown channels such as 63 and 700, or a repeated one, are dropped.
    const Case cases[] = {
        {{}, false, {}},
        {{6, 7}, false, {{{"V", "V", {6, 7}}, std::nullopt}}},
        {{6, 11, 7}, false, {{{"V", "V", {6, 7}}, Axis{"mA", "mA", {11}}}}},
        {{6, 11, 23, 12},
         false,
         {{{"V", "V", {6}}, std::nullopt}, {{"mA", "mA", {11, 12}}, std::nullopt}, {{"C", "C", {23}}, std::nullopt}}},
        {{6, 7}, true, {{{"V", "V", {6}}, std::nullopt}, {{"V", "V", {7}}, std::nullopt}}},
        {{0, 1, 6}, false, {{{"", "OBC Time, Packet Number", {0, 1}}, Axis{"V", "V", {6}}}}},
        {{3, 4}, false, {{{"state:AdcsStatus", "Status ADCS", {3}}, Axis{"state:OperatingMode", "Op Mode", {4}}}}},
        {{31, 31}, false, {{{"state:MagnetorquerPolarity", "MTs Polarity", {31}}, std::nullopt}}},
        {{6, 63, 700}, false, {{{"V", "V", {6}}, std::nullopt}}},
        {{63}, true, {}},
    };
    const auto expectAxis = [](const ChartAxisPlan& actual, const Axis& expected) {
        EXPECT_EQ(actual.key, expected.key);
        EXPECT_EQ(actual.label, expected.label);
        EXPECT_EQ(actual.channels, expected.channels);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.channels) + (c.stackAll ? " stacked" : ""));
        const std::vector<ChartPanelPlan> panels = PlanChartPanels(c.channels, c.stackAll);
        ASSERT_EQ(panels.size(), c.panels.size());
        for (std::size_t i = 0; i < panels.size(); ++i) {
            expectAxis(panels[i].left, c.panels[i].left);
            // Whether a right axis exists must agree before its fields are compared.
            ASSERT_EQ(panels[i].right.has_value(), c.panels[i].right.has_value());
            if (panels[i].right) expectAxis(*panels[i].right, *c.panels[i].right);
        }
    }
}

TEST(ChartPanelsTest, StateNamesAreTheValueBoxTexts) {
    // Channel 3 has three named states, channel 4 five and channel 31 eight; a channel without
    // states, such as 6, or an unknown one gives an empty list.
    EXPECT_EQ(std::vector<std::string_view>(ChannelStateNames(3).begin(), ChannelStateNames(3).end()),
              (std::vector<std::string_view>{"OFF", "DETUMB", "DETERM"}));
    EXPECT_EQ(ChannelStateNames(4).size(), 5u);
    EXPECT_EQ(ChannelStateNames(31).size(), 8u);
    EXPECT_TRUE(ChannelStateNames(6).empty());
    EXPECT_TRUE(ChannelStateNames(63).empty());
    // For each state channel, the display text of state index i is the i-th name, with a leading
    // space for channel 31, so the names match what ChannelDisplayText gives for the same value.
    for (const std::size_t channel : {std::size_t{3}, std::size_t{4}, std::size_t{31}}) {
        const auto names = ChannelStateNames(channel);
        for (std::size_t state = 0; state < names.size(); ++state) {
            const std::string prefix = channel == 31 ? " " : "";
            EXPECT_EQ(ChannelDisplayText(channel, static_cast<double>(state), '.'), prefix + std::string(names[state]));
        }
    }
    EXPECT_EQ(ChannelStateNames(31)[6], "- - +");
}

TEST(ChartMathTest, RunningMeanStartsAfreshAfterABreak) {
    struct Case {
        std::vector<double> values;
        int window;
        std::vector<double> means;
    };
    // Each mean averages up to window finite values ending at the point, so the first points
    // average fewer: with window 2, 1 2 3 4 gives 1, 1.5, 2.5, 3.5. A NaN stays NaN and the next
    // point starts afresh, so 10 20 30 gives 10, 15, 25. An infinity is skipped and takes no slot:
    // its point gets the mean before it, 1, and at 3 the window holds 1 and 3 for 2. A window of 0
    // or below returns the values unchanged.
    const Case cases[] = {
        {{1, 2, 3, 4}, 2, {1, 1.5, 2.5, 3.5}},
        {{1, 2, 3, kNaN, 10, 20, 30}, 2, {1, 1.5, 2.5, kNaN, 10, 15, 25}},
        {{1, 2, 3, kNaN, 10, 20, 30}, 10, {1, 1.5, 2, kNaN, 10, 15, 20}},
        {{1, kInfinity, 3, 5}, 2, {1, 1, 2, 4}},
        {{kNaN, kNaN, 4}, 3, {kNaN, kNaN, 4}},
        {{1, kNaN, 3}, 0, {1, kNaN, 3}},
        {{1, 2}, -4, {1, 2}},
        {{}, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values) + " over " + std::to_string(c.window));
        ExpectSameValues(RunningMean(c.values, c.window), c.means);
    }
}

TEST(ChartMathTest, PointStatisticsTakeFiniteValuesWithTheRangeEndsIncluded) {
    const std::vector<double> keys{1, 2, 3, 4, 5, 6};
    const std::vector<double> values{4, kNaN, -2, 8, kInfinity, -kInfinity};
    struct Case {
        double lower;
        double upper;
        std::optional<PointStatistics> statistics;
    };
    // Both range ends are included and only finite values count: keys 2 to 4 see NaN, -2 and 8,
    // giving minimum -2, maximum 8, mean 3 and count 2. A range holding only infinities, no keys,
    // or a lower end above the upper yields no statistics.
    const Case cases[] = {
        {2, 4, PointStatistics{-2, 8, 3, 2}},
        {1, 6, PointStatistics{-2, 8, 10.0 / 3, 3}},
        {1, 1, PointStatistics{4, 4, 4, 1}},
        {4.5, 6, std::nullopt},
        {7, 9, std::nullopt},
        {4, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lower) + " to " + std::to_string(c.upper));
        const auto statistics = ComputePointStatistics(keys, values, c.lower, c.upper);
        ASSERT_EQ(statistics.has_value(), c.statistics.has_value());
        if (!statistics) continue;
        EXPECT_EQ(statistics->minimum, c.statistics->minimum);
        EXPECT_EQ(statistics->maximum, c.statistics->maximum);
        // The mean of 10/3 is compared within a few units in the last place, since summing and
        // dividing need not give exactly the double 10.0 / 3.
        EXPECT_DOUBLE_EQ(statistics->mean, c.statistics->mean);
        EXPECT_EQ(statistics->count, c.statistics->count);
    }
}

TEST(ChartDataCsvTest, VisiblePointsAsTheTableCsvWritesThem) {
    auto store = std::make_unique<RecordStore>();
    AppendRecords(*store, {{1800, 8.21, 0.1},
                           {1810, 1.0 / 3, kNaN},
                           {5400, -5, 1e-300},
                           {5410, 100000, 2.675},
                           {std::nullopt, 0.5, -kInfinity}});
    // Spacings 10, 3590 and 10 give a 50 s limit, so the time series has one break between the
    // passes and leaves out record 5, which has no stamp.
    const ChartSeries time = BuildChartSeries(*store, kCharted, ChartAxisMode::Time);
    const ChartSeries record = BuildChartSeries(*store, kCharted, ChartAxisMode::Record);
    ASSERT_EQ(time.breaks, 1);
    const std::string header = "record,time_utc,Battery 1 Volt [V],Bus 5V Curr [mA]\n";
    const std::string line1 = "1,2026-04-21T10:30:00Z,8.21,0.1\n";
    // 15 significant digits, as the table CSV: no noise of the double's last digits.
    const std::string line2 = "2,2026-04-21T10:30:10Z,0.333333333333333,\n";
    const std::string line3 = "3,2026-04-21T11:30:00Z,-5,1e-300\n";
    const std::string line4 = "4,2026-04-21T11:30:10Z,100000,2.675\n";
    // The unstamped record has an empty time cell, and its minus infinity, like the NaN of record
    // 2, gives an empty value cell.
    const std::string line5 = "5,,0.5,\n";
    const double start = static_cast<double>(kPassStart);
    struct Case {
        const ChartSeries& series;
        double lower;
        double upper;
        std::string csv;
    };
    // Range ends are included: start + 1810 to start + 5400 keeps records 2 and 3, and the break
    // between them writes no line. Start + 1811 to start + 5399 holds no point, the break's key
    // being 1810, so only the header remains. In record mode keys are record numbers, so 4 to 5
    // holds records 4 and 5, and 0.5 to 2.5 holds 1 and 2.
    const Case cases[] = {
        {time, -kInfinity, kInfinity, header + line1 + line2 + line3 + line4},
        {time, start + 1810, start + 5400, header + line2 + line3},
        {time, start + 1811, start + 5399, header},
        {record, 4, 5, header + line4 + line5},
        {record, 0.5, 2.5, header + line1 + line2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChartDataCsvText(*store, c.series, c.lower, c.upper), c.csv);
    }
}

// Doubles are compared with exact equality, so a file round trip must keep each number bit for
// bit.
void ExpectSameSetup(const ChartSetup& actual, const ChartSetup& expected) {
    EXPECT_EQ(actual.channels, expected.channels);
    EXPECT_EQ(actual.xMode, expected.xMode);
    EXPECT_EQ(actual.stackAll, expected.stackAll);
    EXPECT_EQ(actual.gapLimitSeconds, expected.gapLimitSeconds);
    EXPECT_EQ(actual.runningMeanWindow, expected.runningMeanWindow);
    EXPECT_EQ(actual.runningMeanChannels, expected.runningMeanChannels);
    ASSERT_EQ(actual.xRange.has_value(), expected.xRange.has_value());
    if (actual.xRange) {
        EXPECT_EQ(actual.xRange->lower, expected.xRange->lower);
        EXPECT_EQ(actual.xRange->upper, expected.xRange->upper);
    }
    EXPECT_EQ(actual.autoY, expected.autoY);
    EXPECT_EQ(actual.archiveRange, expected.archiveRange);
    ASSERT_EQ(actual.yRanges.size(), expected.yRanges.size());
    for (std::size_t i = 0; i < actual.yRanges.size(); ++i) {
        EXPECT_EQ(actual.yRanges[i].axisKey, expected.yRanges[i].axisKey);
        EXPECT_EQ(actual.yRanges[i].range.lower, expected.yRanges[i].range.lower);
        EXPECT_EQ(actual.yRanges[i].range.upper, expected.yRanges[i].range.upper);
    }
}

// Every field is set away from its default. Values such as 0.1 + 0.2, 1.0 / 3 and -1e-300 must
// come back as the very same doubles, and window 10000 and channel 62 sit at the top of the ranges
// the parser accepts.
ChartSetup FullSetup() {
    ChartSetup setup;
    setup.channels = {6, 23, 3, 0, 62};
    setup.xMode = ChartAxisMode::Time;
    setup.stackAll = true;
    setup.gapLimitSeconds = 0.1 + 0.2;
    setup.runningMeanWindow = 10000;
    setup.runningMeanChannels = std::vector<std::size_t>{23, 6};
    setup.xRange = ChartRange{1776767400.25, 1776771000};
    setup.autoY = false;
    setup.yRanges = {{"V", {3.5, 4.3}}, {"state:AdcsStatus", {-0.5, 2.5}}, {"", {-1e-300, 1.0 / 3}}};
    return setup;
}

TEST(ChartDataCsvTest, RecordsTheStoreNoLongerHoldsGiveNoLine) {
    auto store = TwoPasses();
    const ChartSeries series = BuildChartSeries(*store, kCharted, ChartAxisMode::Record);
    const std::string full = ChartDataCsvText(*store, series, -kInfinity, kInfinity);
    const std::string header = full.substr(0, full.find('\n') + 1);
    // After Reset the store holds none of the series' records, so each point gives no line and
    // only the header is left.
    store->Reset();
    EXPECT_EQ(ChartDataCsvText(*store, series, -kInfinity, kInfinity), header);
}

TEST(ChartSeriesTest, AutomaticGapLimitOfASeriesLeavesOutItsBreaks) {
    const auto store = TwoPasses();
    const ChartSeries series = BuildChartSeries(*store, kCharted, ChartAxisMode::Time);
    // The records' spacings 10 10 5 5 3570 10 10 have the median 10, the break's 0 is none of them.
    EXPECT_EQ(DefaultGapLimitOfSeries(series), 50);
    // So the series' own keys give back the limit its build computed.
    EXPECT_EQ(DefaultGapLimitOfSeries(series), series.gapLimitSeconds);
}

TEST(ChartSetupTest, SetupsComeBackFromTheirFilesUnchanged) {
    const TempFolder folder;
    // Both a fully set setup and a default one must come back equal, so defaults and empty
    // optionals also survive writing.
    for (const ChartSetup& setup : {FullSetup(), ChartSetup{}}) {
        const std::string path = folder.File("pass.chart.json");
        ASSERT_TRUE(WriteChartSetupFile(path, setup).Ok());
        FileResult result;
        const std::optional<ChartSetup> read = ReadChartSetupFile(path, &result);
        // The FileResult text tells why a read failed.
        ASSERT_TRUE(read.has_value()) << result.Text();
        EXPECT_TRUE(result.Ok());
        ExpectSameSetup(*read, setup);
    }
}

// A chart over the archive keeps its range, relative by name or typed; a
// setup without one is written byte for byte as before there were any.
TEST(ChartSetupTest, AnArchiveRangeComesBackAndASetupWithoutOneIsWrittenAsBefore) {
    ChartSetup relative = FullSetup();
    // A relative range needs no times, so both are 0; the JSON names the range and writes it last,
    // after y_ranges.
    relative.archiveRange = ChartArchiveRange{ChartArchiveRange::Kind::Last7Days, 0, 0};
    const std::string relativeJson = ChartSetupJson(relative);
    EXPECT_NE(relativeJson.find("\"y_ranges\": [\n"), std::string::npos);
    EXPECT_TRUE(relativeJson.ends_with("  ],\n  \"archive_range\": \"last 7 days\"\n}\n")) << relativeJson;
    ChartSetup typed = FullSetup();
    // A typed range carries millisecond bounds; the trailing 500 checks that milliseconds survive
    // rather than being cut to whole seconds.
    typed.archiveRange = ChartArchiveRange{ChartArchiveRange::Kind::Typed, 1776767400000, 1776771000500};
    for (const ChartSetup& setup : {relative, typed}) {
        const auto read = ParseChartSetup(ChartSetupJson(setup), nullptr);
        ASSERT_TRUE(read.has_value());
        ExpectSameSetup(*read, setup);
        // Writing what was read gives the same text again, so a read and write cycle is stable.
        EXPECT_EQ(ChartSetupJson(*read), ChartSetupJson(setup));
    }
    const std::string old = ChartSetupJson(FullSetup());
    // Without an archive range no archive_range key is written, and reading then writing such a
    // text gives it back unchanged.
    EXPECT_EQ(old.find("archive_range"), std::string::npos);
    EXPECT_EQ(ChartSetupJson(*ParseChartSetup(old, nullptr)), old);
    // An explicit null archive_range reads the same as an absent one.
    EXPECT_EQ(ChartSetupJson(*ParseChartSetup(R"({"format": "pelorin-chart", "version": 1, "channels": [6],
                                                  "archive_range": null})", nullptr)),
              ChartSetupJson(*ParseChartSetup(R"({"format": "pelorin-chart", "version": 1, "channels": [6]})", nullptr)));
}

TEST(ChartSetupTest, TheDocumentedFormReadsAndUnknownKeysArePassedOver) {
    // Version 2, the unknown colour member and the note inside a y range are accepted and ignored,
    // while a null gap_limit_s and running_mean 0 leave the default setup's values.
    const std::string json = R"({"format": "pelorin-chart", "version": 2, "channels": [6, 23], "x": "time",
        "stack_all": false, "gap_limit_s": null, "running_mean": 0, "colour": {"V": "red"},
        "x_range": [1776767400, 1776771000], "auto_y": true,
        "y_ranges": [{"axis": "V", "lower": 3.5, "upper": 4.3, "note": 1}]})";
    ChartSetupProblem problem;
    const auto setup = ParseChartSetup(json, &problem);
    ASSERT_TRUE(setup.has_value()) << ChartSetupProblemText(problem);
    ChartSetup expected;
    expected.channels = {6, 23};
    expected.xMode = ChartAxisMode::Time;
    expected.xRange = ChartRange{1776767400, 1776771000};
    expected.yRanges = {{"V", {3.5, 4.3}}};
    ExpectSameSetup(*setup, expected);
    // An empty channel list still makes a setup.
    EXPECT_TRUE(ParseChartSetup(R"({"format": "pelorin-chart", "version": 1, "channels": []})", nullptr));
}

TEST(ChartSetupTest, FaultySetupsAreRefusedWithTheirFault) {
    using enum ChartSetupFault;
    struct Case {
        std::string members;
        ChartSetupProblem problem;
    };
    // Each case adds members to a valid head and names the expected fault and its place: the
    // offending channel text for channel faults, else the member name, with y_ranges[i] for the
    // i-th y range. The number 1e400, too large for a double, fails the whole text, so it gives
    // NotASetup with an empty place.
    const Case cases[] = {
        {R"("channels": [6, 70])", {NoSuchChannel, "70"}},
        {R"("channels": [-1])", {NoSuchChannel, "-1"}},
        {R"("channels": [18446744073709551615])", {NoSuchChannel, "18446744073709551615"}},
        {R"("channels": [6.0])", {NotAChannelList, "channels"}},
        {R"("channels": "6")", {NotAChannelList, "channels"}},
        {R"("channels": [6], "x": "date")", {BadXMode, "x"}},
        {R"("channels": [6], "x": 1)", {BadXMode, "x"}},
        {R"("channels": [6], "stack_all": 1)", {NotAFlag, "stack_all"}},
        {R"("channels": [6], "auto_y": "yes")", {NotAFlag, "auto_y"}},
        {R"("channels": [6], "gap_limit_s": 0)", {BadGapLimit, "gap_limit_s"}},
        {R"("channels": [6], "gap_limit_s": "60")", {BadGapLimit, "gap_limit_s"}},
        {R"("channels": [6], "running_mean": 10001)", {BadRunningMean, "running_mean"}},
        {R"("channels": [6], "running_mean_channels": [6, 63])", {NoSuchChannel, "63"}},
        {R"("channels": [6], "running_mean_channels": "6")", {NotAChannelList, "running_mean_channels"}},
        {R"("channels": [6], "running_mean": -1)", {BadRunningMean, "running_mean"}},
        {R"("channels": [6], "running_mean": 2.5)", {BadRunningMean, "running_mean"}},
        {R"("channels": [6], "x_range": [5, 5])", {RangeNotAscending, "x_range"}},
        {R"("channels": [6], "x_range": [6, 5])", {RangeNotAscending, "x_range"}},
        {R"("channels": [6], "x_range": [1e400, 5])", {NotASetup, ""}},
        {R"("channels": [6], "x_range": [1])", {BadXRange, "x_range"}},
        {R"("channels": [6], "x_range": [1, "2"])", {RangeNotNumbers, "x_range"}},
        {R"("channels": [6], "y_ranges": {"V": [1, 2]})", {YRangesNotAList, "y_ranges"}},
        {R"("channels": [6], "y_ranges": [{"axis": "V", "lower": 4, "upper": 3}])", {RangeNotAscending, "y_ranges[0]"}},
        {R"("channels": [6], "y_ranges": [{"axis": "V", "lower": 1, "upper": 2}, {"axis": 3, "lower": 1, "upper": 2}])",
         {YRangeAxisNotText, "y_ranges[1]"}},
        {R"("channels": [6], "y_ranges": [{"axis": "V", "lower": 1}])", {YRangeBoundMissing, "y_ranges[0]"}},
        {R"("channels": [6], "y_ranges": [["V", 1, 2]])", {YRangeNotAnObject, "y_ranges[0]"}},
        {R"("channels": [6], "archive_range": "last week")", {BadArchiveRange, "archive_range"}},
        {R"("channels": [6], "archive_range": [2, 1])", {BadArchiveRange, "archive_range"}},
        {R"("channels": [6], "archive_range": [1.5, 2])", {BadArchiveRange, "archive_range"}},
        {R"("channels": [6], "archive_range": [1, 18446744073709551615])", {BadArchiveRange, "archive_range"}},
        {R"("channels": [6], "archive_range": 7)", {BadArchiveRange, "archive_range"}},
    };
    const std::string head = R"({"format": "pelorin-chart", "version": 1, )";
    for (const Case& c : cases) {
        // The problem starts with a sentinel place, so the check proves the parser overwrote it.
        ChartSetupProblem problem{NotASetup, "untold"};
        EXPECT_FALSE(ParseChartSetup(head + c.members + "}", &problem).has_value()) << c.members;
        EXPECT_EQ(problem.fault, c.problem.fault) << c.members;
        EXPECT_EQ(problem.where, c.problem.where) << c.members;
    }
    // Texts that fail as a whole: empty, unclosed, not an object, another or no format name, a
    // missing or zero version, no channels, and an invalid byte inside a string.
    const std::pair<std::string, ChartSetupFault> wholeTexts[] = {
        {"", NotASetup},
        {"{\"format\": \"pelorin-chart\", \"version\": 1, \"channels\": [6]", NotASetup},
        {"[6, 23]", NotASetup},
        {R"({"format": "pelorin-plot", "version": 1, "channels": [6]})", NotASetup},
        {R"({"version": 1, "channels": [6]})", NotASetup},
        {R"({"format": "pelorin-chart", "channels": [6]})", BadVersion},
        {R"({"format": "pelorin-chart", "version": 0, "channels": [6]})", BadVersion},
        {R"({"format": "pelorin-chart", "version": 1})", NotAChannelList},
        {"{\"format\": \"pelorin-chart\", \"version\": 1, \"channels\": [6], \"x\": \"\xff\"}", NotASetup},
    };
    for (const auto& [text, fault] : wholeTexts) {
        // Starting from BadXMode rather than NotASetup makes every expected NotASetup a value the
        // parser had to set.
        ChartSetupProblem problem{BadXMode, "untold"};
        EXPECT_FALSE(ParseChartSetup(text, &problem).has_value()) << text;
        EXPECT_EQ(problem.fault, fault) << text;
    }
}

// The words a user reads for each fault, where it is named.
TEST(ChartSetupTest, EachFaultIsToldInItsOwnWords) {
    using enum ChartSetupFault;
    // Each text puts the place first, followed by a colon, except NotASetup, which names no place,
    // and NoSuchChannel, which names the channel inside its sentence.
    const std::pair<ChartSetupProblem, std::string> told[] = {
        {{NotASetup, ""}, "not a chart setup"},
        {{BadVersion, "version"}, "version: not a whole number from 1 on"},
        {{NotAChannelList, "running_mean_channels"}, "running_mean_channels: not a list of channel numbers"},
        {{NoSuchChannel, "-1"}, "channel -1 does not exist"},
        {{BadXMode, "x"}, "x: not \"record\" or \"time\""},
        {{NotAFlag, "auto_y"}, "auto_y: not true or false"},
        {{BadGapLimit, "gap_limit_s"}, "gap_limit_s: not null or a number of seconds above 0"},
        {{BadRunningMean, "running_mean"}, "running_mean: not a whole number from 0 to 10000"},
        {{BadXRange, "x_range"}, "x_range: not null or [lower, upper]"},
        {{RangeNotNumbers, "x_range"}, "x_range: not two numbers"},
        {{RangeNotFinite, "y_ranges[2]"}, "y_ranges[2]: not finite"},
        {{RangeNotAscending, "y_ranges[0]"}, "y_ranges[0]: lower not below upper"},
        {{YRangesNotAList, "y_ranges"}, "y_ranges: not a list"},
        {{YRangeNotAnObject, "y_ranges[0]"}, "y_ranges[0]: not an object"},
        {{YRangeAxisNotText, "y_ranges[1]"}, "y_ranges[1]: axis not a text"},
        {{YRangeBoundMissing, "y_ranges[0]"}, "y_ranges[0]: lower or upper missing"},
        {{BadArchiveRange, "archive_range"}, "archive_range: not a range name or [from_ms, to_ms]"},
    };
    for (const auto& [problem, text] : told) {
        EXPECT_EQ(ChartSetupProblemText(problem), text);
    }
}

TEST(ChartSetupTest, OnlyRegularFilesUpTo64KiBAreRead) {
    const TempFolder folder;
    const std::string setup = ChartSetupJson(FullSetup());
    // The limit is 64 KiB, 65536 bytes; padding with spaces, which JSON ignores, makes one file
    // exactly that size and another one byte larger.
    const std::size_t limit = 64 * 1024;
    const std::string atLimit = folder.Write("at-limit.json", setup + std::string(limit - setup.size(), ' '));
    const std::string beyond = folder.Write("beyond.json", setup + std::string(limit + 1 - setup.size(), ' '));
    const std::string fifo = folder.File("fifo.json");
    // mkfifo makes a FIFO readable and writable by its owner only, to check that a file that is
    // not regular is refused.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Well-formed JSON without channels, so the file reads but the setup fails.
    const std::string notSetup = folder.Write("not-setup.json", R"({"format": "pelorin-chart", "version": 1})");
    struct Case {
        std::string path;
        int code;
        std::string what;
    };
    // A missing file gives ENOENT with no text of its own. An oversized or non-regular file gives
    // EFBIG, EINVAL or EISDIR with its reason, and a text that is no setup gives EINVAL with the
    // parser's fault text.
    const Case cases[] = {
        {atLimit, 0, ""},
        {beyond, EFBIG, "larger than 64 KiB, so no chart setup"},
        {fifo, EINVAL, "not a regular file but a FIFO"},
        {folder.File("missing.json"), ENOENT, ""},
        {folder.Path().string(), EISDIR, "not a regular file but a folder"},
        {notSetup, EINVAL, "channels: not a list of channel numbers"},
    };
    for (const Case& c : cases) {
        FileResult result;
        ChartSetupProblem problem{ChartSetupFault::NotASetup, "untold"};
        const auto read = ReadChartSetupFile(c.path, &result, &problem);
        // Only the file exactly at the limit yields a setup.
        EXPECT_EQ(read.has_value(), c.code == 0) << c.path;
        // Only a text that is no setup has a fault of its own.
        EXPECT_EQ(problem.where, c.path == notSetup ? "channels" : "untold") << c.path;
        EXPECT_EQ(result.code, c.code) << c.path;
        EXPECT_EQ(result.what, c.what) << c.path;
        // The result names the path it was given in every case.
        EXPECT_EQ(result.path, c.path);
        // The padded file reads as the setup it holds, its trailing spaces ignored.
        if (read) ExpectSameSetup(*read, FullSetup());
    }
}

}  // namespace
}  // namespace pelorin
