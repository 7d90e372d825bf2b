#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "telemetry/ChartModel.h"
#include "telemetry/StoreChartSource.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

constexpr std::size_t kVolt = 6;
constexpr std::size_t kVolt2 = 7;
constexpr std::size_t kCurrent = 13;
constexpr std::size_t kTemp = 23;
constexpr std::size_t kAdcs = 3;
// 2026-04-21 10:30:00 UTC.
constexpr std::int64_t kFirstPass = 1776767400;

// Keeps what the model told, in order.
struct ChangeLog : ChartModelListener {
    std::vector<ChartChange> changes;
    void ChartChanged(const ChartChange& change) override { changes.push_back(change); }
    // The one change told since the last look; fails when there were none or more.
    ChartChange Single() {
        EXPECT_EQ(changes.size(), 1u);
        const ChartChange change = changes.empty() ? ChartChange{} : changes.back();
        changes.clear();
        return change;
    }
    bool Quiet() {
        const bool quiet = changes.empty();
        changes.clear();
        return quiet;
    }
};

class ChartModelTest : public ::testing::Test {
protected:
    RecordStore store_;
    StoreChartSource source_{store_};
    ChartModel model_{source_};
    ChangeLog log_;

    void SetUp() override { model_.AddListener(&log_); }

    // A record `seconds` after the first pass (none: no stamp) with a voltage, a temperature and an ADCS state.
    void AddRecord(std::optional<std::int64_t> seconds, double volt, double temp, double adcs = 0) {
        TelemetryRecord* record = store_.Append();
        *record = TelemetryRecord{};
        if (seconds) record->Timestamp = StampOfMicroseconds((kFirstPass + *seconds) * 1000000);
        record->Values[kVolt] = volt;
        record->Values[kVolt2] = volt - 0.1;
        record->Values[kCurrent] = 100 + volt;
        record->Values[kTemp] = temp;
        record->Values[kAdcs] = adcs;
    }
    // Two passes of ten records 10 s apart, an hour between them, and a
    // record without a stamp between them (record 11).
    void AddTwoPasses() {
        for (int i = 0; i < 10; ++i) AddRecord(10 * i, (390 + i) / 100.0, 20 + i, i % 3);
        AddRecord(std::nullopt, 4.5, 40);
        for (int i = 0; i < 10; ++i) AddRecord(3600 + 10 * i, (380 + i) / 100.0, 10 + i, 2);
    }
    void Chart(const std::vector<std::size_t>& channels, ChartAxisMode mode = ChartAxisMode::Record) {
        ChartSetup setup;
        setup.channels = channels;
        setup.xMode = mode;
        model_.SetSetup(setup);
        log_.changes.clear();
    }
    // Appends and tells the model, as a live pass does.
    void Append(std::initializer_list<std::int64_t> seconds) {
        const std::int32_t first = store_.RecordCount() + 1;
        for (const std::int64_t at : seconds) AddRecord(at, 3.9, 20);
        model_.AppendRecords(first, store_.RecordCount());
    }
};

void ExpectSameSeries(const ChartSeries& actual, const ChartSeries& expected) {
    EXPECT_EQ(actual.keys, expected.keys);
    EXPECT_EQ(actual.records, expected.records);
    EXPECT_EQ(actual.gapLimitSeconds, expected.gapLimitSeconds);
    EXPECT_EQ(actual.breaks, expected.breaks);
    EXPECT_EQ(actual.recordsWithoutTime, expected.recordsWithoutTime);
}

TEST_F(ChartModelTest, SetupChangesRebuildOnceAndOnlyWhenSomethingChanged) {
    AddTwoPasses();
    Chart({kVolt, kTemp});
    ASSERT_EQ(model_.Panels().size(), 1u);
    ASSERT_EQ(model_.ValueAxes().size(), 2u);
    EXPECT_EQ(model_.PlanOf(model_.ValueAxes()[1]).key, "C");
    EXPECT_TRUE(model_.ValueAxes()[1].right);

    struct Case {
        const char* what;
        std::function<void()> request;
        bool layout;
        bool means;
    };
    const std::vector<Case> cases{
        {"same channels", [&] { model_.SetChannels({kVolt, kTemp}); }, false, false},
        {"a channel more", [&] { model_.SetChannels({kVolt, kTemp, kCurrent}); }, true, false},
        {"same x axis", [&] { model_.SetXMode(ChartAxisMode::Record); }, false, false},
        {"time axis", [&] { model_.SetXMode(ChartAxisMode::Time); }, true, false},
        {"a gap limit", [&] { model_.SetGapLimit(4000.0); }, true, false},
        {"the same gap limit", [&] { model_.SetGapLimit(4000.0); }, false, false},
        {"stack all", [&] { model_.SetStackAll(true); }, true, false},
        {"stack all again", [&] { model_.SetStackAll(true); }, false, false},
        {"a running mean", [&] { model_.SetRunningMean(3); }, false, true},
        {"the same running mean", [&] { model_.SetRunningMean(3); }, false, false},
        {"a mean for one channel", [&] { model_.SetRunningMeanChannels(std::vector<std::size_t>{kVolt}); }, false, true},
        {"the same mean channels", [&] { model_.SetRunningMeanChannels(std::vector<std::size_t>{kVolt}); }, false, false},
        {"auto Y as it is", [&] { model_.SetAutoY(true); }, false, false},
    };
    for (const Case& c : cases) {
        c.request();
        if (!c.layout && !c.means) {
            EXPECT_TRUE(log_.Quiet()) << c.what;
            continue;
        }
        const ChartChange change = log_.Single();
        EXPECT_EQ(change.layout, c.layout) << c.what;
        EXPECT_EQ(change.means, c.means) << c.what;
    }
    // One panel per channel over a time axis joined across the hour.
    EXPECT_EQ(model_.Panels().size(), 3u);
    EXPECT_EQ(model_.Series().breaks, 0);
    const ChartSetup setup = model_.CurrentSetup();
    EXPECT_EQ(setup.channels, (std::vector<std::size_t>{kVolt, kTemp, kCurrent}));
    EXPECT_EQ(setup.xMode, ChartAxisMode::Time);
    EXPECT_EQ(setup.gapLimitSeconds, 4000.0);
    EXPECT_EQ(setup.runningMeanWindow, 3);
    EXPECT_FALSE(setup.xRange.has_value());
}

TEST_F(ChartModelTest, ANewSetupKeepsTheViewAsFarAsItStillMeansSomething) {
    AddTwoPasses();
    Chart({kVolt});
    model_.SetXRange({2, 6});
    model_.SetValueRange("V", {3, 5});
    log_.changes.clear();
    // Another channel of the same unit: the same x range, the same fixed values.
    model_.SetChannels({kVolt, kVolt2});
    EXPECT_TRUE(log_.Single().layout);
    EXPECT_EQ(model_.XRange(), (ChartRange{2, 6}));
    EXPECT_EQ(model_.ValueRange("V"), (ChartRange{3, 5}));
    EXPECT_FALSE(model_.AutoY());
    // Record numbers mean nothing on a time axis: all points.
    model_.SetXMode(ChartAxisMode::Time);
    EXPECT_EQ(model_.XRange(), model_.AllKeysRange());
    EXPECT_EQ(model_.ValueRange("V"), (ChartRange{3, 5}));
    // A new load: the ranges of the last one go.
    model_.StartNewLoad();
    EXPECT_TRUE(log_.changes.back().layout);
    EXPECT_TRUE(model_.AutoY());
    EXPECT_EQ(model_.Series().keys.size(), 21u);
    EXPECT_EQ(model_.XRange(), model_.AllKeysRange());
}

TEST_F(ChartModelTest, ALivePassExtendsTheSeriesAndAViewOfAllPointsGrows) {
    AddTwoPasses();
    Chart({kVolt});
    const std::size_t before = model_.Series().keys.size();
    Append({3700});
    ChartChange change = log_.Single();
    EXPECT_FALSE(change.layout);
    EXPECT_EQ(change.firstNewPoint, before);
    EXPECT_TRUE(change.view);
    EXPECT_EQ(model_.XRange(), model_.AllKeysRange());
    EXPECT_EQ(model_.XRange().upper, store_.RecordCount() + 0.5);
    ExpectSameSeries(model_.Series(), BuildChartSeries(store_, std::vector<std::size_t>{kVolt}, ChartAxisMode::Record));

    // A zoomed view stays where it is; records outside it change no range.
    model_.SetXRange({2, 4});
    log_.changes.clear();
    Append({3710, 3720});
    change = log_.Single();
    EXPECT_EQ(change.firstNewPoint, before + 1);
    EXPECT_FALSE(change.view);
    EXPECT_EQ(model_.XRange(), (ChartRange{2, 4}));
}

TEST_F(ChartModelTest, OnATimeAxisRecordsThatDoNotGoAtTheEndOrMoveTheGapLimitRebuild) {
    Chart({kVolt}, ChartAxisMode::Time);
    // The first records give no spacing yet; then a first file one second
    // apart, then a second thirty seconds apart, which moves the automatic limit.
    Append({0});
    EXPECT_EQ(log_.Single().firstNewPoint, 0u);
    Append({1, 2});
    EXPECT_EQ(log_.Single().firstNewPoint, 0u);
    Append({32, 62, 92, 122, 152});
    EXPECT_EQ(log_.Single().firstNewPoint, 0u);
    EXPECT_EQ(model_.Series().gapLimitSeconds, 150.0);
    EXPECT_EQ(model_.Series().breaks, 0);
    // Same spacing: added at the end.
    Append({182});
    EXPECT_EQ(log_.Single().firstNewPoint, 8u);
    // A late record before the last point: built anew, in time order.
    Append({100});
    EXPECT_EQ(log_.Single().firstNewPoint, 0u);
    ExpectSameSeries(model_.Series(),
                     BuildChartSeries(store_, std::vector<std::size_t>{kVolt}, ChartAxisMode::Time));
    // A fixed gap limit extends from the first record on.
    model_.SetGapLimit(600.0);
    log_.changes.clear();
    Append({4000});
    EXPECT_EQ(log_.Single().firstNewPoint, 10u);
    EXPECT_EQ(model_.Series().breaks, 1);
}

TEST_F(ChartModelTest, AutoYFitsTheVisibleValuesOfEachAxis) {
    AddTwoPasses();
    Chart({kVolt, kTemp, kAdcs});
    const auto expectRange = [&](const std::string& key, double lower, double upper) {
        const auto range = model_.ValueRange(key);
        ASSERT_TRUE(range) << key;
        EXPECT_NEAR(range->lower, lower, 1e-9) << key;
        EXPECT_NEAR(range->upper, upper, 1e-9) << key;
    };
    // Records 2 to 5: 3.91 to 3.94 V, 21 to 24 C, five percent room each side.
    model_.SetXRange({1.5, 5.5});
    EXPECT_TRUE(log_.Single().view);
    expectRange("V", 3.91 - 0.0015, 3.94 + 0.0015);
    expectRange("C", 21 - 0.15, 24 + 0.15);
    // A state axis shows every state, whatever is visible.
    const double states = static_cast<double>(ChannelStateNames(kAdcs).size());
    ASSERT_GT(states, 2);
    expectRange(model_.PlanOf(model_.ValueAxes()[2]).key, -0.5, states - 0.5);
    // One value: a room of at least one.
    model_.SetXRange({2.5, 3.5});
    expectRange("C", 22 - 1.1, 22 + 1.1);
    // No visible point: the axis keeps what it showed.
    model_.SetXRange({100, 200});
    expectRange("C", 22 - 1.1, 22 + 1.1);
}

TEST_F(ChartModelTest, FixedRangesHoldUntilAutoYAndAreSavedForEveryAxis) {
    AddTwoPasses();
    Chart({kVolt, kTemp});
    model_.SetValueRange("V", {3.5, 4.25});
    ChartChange change = log_.Single();
    EXPECT_TRUE(change.autoY);
    EXPECT_TRUE(change.view);
    EXPECT_FALSE(model_.AutoY());
    // Typed again: nothing to tell. Not rising: refused.
    model_.SetValueRange("V", {3.5, 4.25});
    model_.SetValueRange("V", {4, 4});
    EXPECT_TRUE(log_.Quiet());
    model_.SetXRange({2, 5});
    EXPECT_EQ(model_.ValueRange("V"), (ChartRange{3.5, 4.25}));

    ChartSetup saved = model_.CurrentSetup();
    EXPECT_EQ(saved.xRange, (ChartRange{2, 5}));
    ASSERT_EQ(saved.yRanges.size(), 2u);
    EXPECT_EQ(saved.yRanges[0].axisKey, "V");
    EXPECT_EQ(saved.yRanges[0].range, (ChartRange{3.5, 4.25}));
    EXPECT_EQ(saved.yRanges[1].axisKey, "C");

    // The saved setup opens as it was.
    Chart({kAdcs});
    model_.SetSetup(saved);
    EXPECT_EQ(model_.XRange(), (ChartRange{2, 5}));
    EXPECT_EQ(model_.ValueRange("V"), (ChartRange{3.5, 4.25}));
    EXPECT_EQ(model_.ValueRange("C"), saved.yRanges[1].range);

    log_.changes.clear();
    model_.SetAutoY(true);
    change = log_.Single();
    EXPECT_TRUE(change.autoY && change.view);
    // Records 2 to 5: 3.91 to 3.94.
    EXPECT_GT(model_.ValueRange("V")->lower, 3.85);
    EXPECT_LT(model_.ValueRange("V")->upper, 4.0);
    EXPECT_TRUE(model_.CurrentSetup().yRanges.empty());
}

TEST_F(ChartModelTest, RunningMeanIsDrawnForTheChosenChannelsButNeverForStates) {
    AddTwoPasses();
    Chart({kVolt, kTemp, kAdcs});
    for (std::size_t channel : {kVolt, kTemp, kAdcs}) EXPECT_FALSE(model_.DrawsMeanOf(channel));
    model_.SetRunningMean(1);
    EXPECT_FALSE(model_.DrawsMeanOf(kVolt));
    model_.SetRunningMean(3);
    EXPECT_TRUE(model_.DrawsMeanOf(kVolt));
    EXPECT_TRUE(model_.DrawsMeanOf(kTemp));
    EXPECT_FALSE(model_.DrawsMeanOf(kAdcs));
    const std::vector<double> mean = model_.MeanOf(kTemp);
    ASSERT_EQ(mean.size(), model_.Series().keys.size());
    EXPECT_EQ(mean[2], 21.0);
    model_.SetRunningMeanChannels(std::vector<std::size_t>{kVolt});
    EXPECT_TRUE(model_.DrawsMeanOf(kVolt));
    EXPECT_FALSE(model_.DrawsMeanOf(kTemp));
    EXPECT_TRUE(model_.MeanOf(kTemp).empty());
    // A channel checked later gets none until chosen.
    model_.SetChannels({kVolt, kTemp, kAdcs, kVolt2});
    EXPECT_FALSE(model_.DrawsMeanOf(kVolt2));
    EXPECT_EQ(model_.CurrentSetup().runningMeanChannels, (std::vector<std::size_t>{kVolt}));
}

TEST_F(ChartModelTest, VisibleStatisticsTakeThePointsOfTheXRange) {
    AddTwoPasses();
    Chart({kTemp, kAdcs});
    model_.SetXRange({0.5, 3.5});
    const auto temp = model_.VisibleStatistics(kTemp);
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->minimum, 20.0);
    EXPECT_EQ(temp->maximum, 22.0);
    EXPECT_EQ(temp->mean, 21.0);
    EXPECT_EQ(temp->count, 3u);
    EXPECT_EQ(model_.VisibleStatistics(kAdcs)->maximum, 2.0);
    EXPECT_FALSE(model_.VisibleStatistics(kVolt).has_value());
    model_.SetXRange({100, 200});
    EXPECT_FALSE(model_.VisibleStatistics(kTemp).has_value());
}

TEST_F(ChartModelTest, NavigationMovesTheViewAndResetShowsEverything) {
    AddTwoPasses();
    Chart({kVolt, kTemp});
    const ChartRange all = model_.XRange();
    EXPECT_EQ(all, (ChartRange{0.5, 21.5}));

    model_.ZoomX(0.5, 11);
    EXPECT_EQ(model_.XRange(), (ChartRange{5.75, 16.25}));
    EXPECT_TRUE(model_.AutoY());
    EXPECT_TRUE(log_.Single().view);

    // The values of both axes of a panel, each about its own center.
    const ChartRange temps = *model_.ValueRange("C");
    model_.ZoomValues({{0, 3.9}, {1, temps.lower}}, 0.5);
    ChartChange change = log_.Single();
    EXPECT_TRUE(change.autoY && change.view);
    EXPECT_FALSE(model_.AutoY());
    EXPECT_NEAR(model_.ValueRange("C")->upper, temps.lower + temps.upper / 2 - temps.lower / 2, 1e-9);

    model_.ZoomToBox({3, 6}, {{0, {3.0, 4.0}}});
    EXPECT_EQ(model_.XRange(), (ChartRange{3, 6}));
    EXPECT_EQ(model_.ValueRange("V"), (ChartRange{3.0, 4.0}));
    EXPECT_TRUE(log_.Single().view);
    // A drag of one axis; the same range again tells nothing.
    model_.SetAxisRange(1, {0, 50});
    EXPECT_EQ(model_.ValueRange("C"), (ChartRange{0, 50}));
    EXPECT_TRUE(log_.Single().view);
    model_.SetAxisRange(1, {0, 50});
    model_.SetXRange({3, 6});
    // A range no chart can draw is not taken.
    model_.SetXRange({6, 6});
    model_.ZoomX(0, 4);
    EXPECT_TRUE(log_.Quiet());
    EXPECT_EQ(model_.XRange(), (ChartRange{3, 6}));

    model_.ResetView();
    change = log_.Single();
    EXPECT_TRUE(change.autoY && change.view);
    EXPECT_EQ(model_.XRange(), all);
    EXPECT_TRUE(model_.AutoY());
    model_.ResetView();
    EXPECT_TRUE(log_.Quiet());
}

TEST_F(ChartModelTest, RecordsArePlacedAndFoundOnTheAxis) {
    AddTwoPasses();
    Chart({kVolt}, ChartAxisMode::Time);
    EXPECT_EQ(model_.KeyOfRecord(14), static_cast<double>(kFirstPass + 3620));
    // No stamp, or not in the store: no place on a time axis.
    EXPECT_TRUE(std::isnan(model_.KeyOfRecord(11)));
    EXPECT_TRUE(std::isnan(model_.KeyOfRecord(99)));
    // The break at the end of the first pass is no record: its neighbour is found.
    const auto nearest = model_.NearestRecord(static_cast<double>(kFirstPass + 92));
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->record, 10);
    EXPECT_EQ(nearest->distance, 2.0);
    EXPECT_EQ(model_.Record(14), &store_.At(14));
    EXPECT_EQ(model_.Record(0), nullptr);
    model_.SetXMode(ChartAxisMode::Record);
    EXPECT_EQ(model_.KeyOfRecord(11), 11.0);
    // Under the spacing every record stands alone: each is a dot.
    model_.SetXMode(ChartAxisMode::Time);
    EXPECT_TRUE(model_.LonePointsOf(kVolt).keys.empty());
    model_.SetGapLimit(5.0);
    EXPECT_EQ(model_.LonePointsOf(kVolt).keys.size(), 20u);
    EXPECT_EQ(model_.LonePointsOf(kVolt).values.front(), 3.9);
}

// A source that holds only the x range it was asked for, as an archive
// with levels of detail would: the model asks again as the view moves.
class RangeSource : public ChartSource {
public:
    explicit RangeSource(const RecordStore& store) : store_(store) {}
    ChartSeries Series(const ChartSeriesRequest& request) const override {
        requests.push_back(request);
        return store_.Series(request);
    }
    std::optional<std::size_t> Extend(ChartSeries&, std::int32_t, std::int32_t) const override { return std::nullopt; }
    const TelemetryRecord* Record(std::int32_t record) const override { return store_.Record(record); }
    bool SeriesFollowsRange() const override { return true; }

    mutable std::vector<ChartSeriesRequest> requests;

private:
    StoreChartSource store_;
};

TEST_F(ChartModelTest, ASourceThatFollowsTheRangeIsAskedAgainAsTheViewMoves) {
    AddTwoPasses();
    RangeSource source(store_);
    ChartModel model(source);
    ChangeLog log;
    model.AddListener(&log);
    ChartSetup setup;
    setup.channels = {kVolt};
    model.SetSetup(setup);
    ASSERT_FALSE(source.requests.empty());
    EXPECT_FALSE(source.requests.back().xRange.has_value());
    log.changes.clear();

    model.SetPixelColumns(800);
    EXPECT_EQ(source.requests.back().pixelColumns, 800);
    EXPECT_EQ(log.Single().firstNewPoint, 0u);
    model.SetXRange({2, 6});
    EXPECT_EQ(source.requests.back().xRange, (ChartRange{2, 6}));
    EXPECT_EQ(source.requests.back().channels, std::vector<std::size_t>{kVolt});
    const ChartChange change = log.Single();
    EXPECT_EQ(change.firstNewPoint, 0u);
    EXPECT_TRUE(change.view);
    // Told that more arrived: asked again for the same view, which stays.
    const std::size_t asked = source.requests.size();
    model.SourceChanged();
    EXPECT_EQ(source.requests.size(), asked + 1);
    EXPECT_EQ(source.requests.back().xRange, (ChartRange{2, 6}));
    EXPECT_EQ(model.XRange(), (ChartRange{2, 6}));
    EXPECT_EQ(log.Single().firstNewPoint, 0u);
    model.RemoveListener(&log);
    model.SetXRange({3, 7});
    EXPECT_TRUE(log.Quiet());
}

}  // namespace
}  // namespace pelorin
