// Boundaries of the archive that every back end must hold: where a pass
// ends, what a chart bucket spans, which frames are the same, and where an
// earlier reception moves a record. Run over each back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "archive/ArchiveChartLevel.h"
#include "archive/ArchiveChartRange.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/RecordBlock.h"
#include "capture/FrameHash.h"

namespace pelorin::test {
namespace {

constexpr std::int64_t kStart = 1776767400000;  // 2026-04-21 10:30:00 UTC
constexpr std::int64_t kMinute = 60000;

class ArchiveBoundaries : public ::testing::TestWithParam<std::string> {
protected:
    TempFolder folder_;
};

// A gap of exactly the pass gap stays in the pass; a millisecond more
// starts a new one: in the pass list, the pass found at a time and the
// chart's last pass alike.
TEST_P(ArchiveBoundaries, AGapOfExactlyThePassGapStaysInThePass) {
    auto archive = OpenFreshArchive(GetParam(), folder_);
    ASSERT_NE(archive, nullptr);
    const std::int64_t second = kStart + kDefaultPassGapMs + 1;
    const std::int64_t third = second + kDefaultPassGapMs;
    AddFramesOk(*archive, {TelemetryArchiveFrame(1, kStart, "N0CALL"), TelemetryArchiveFrame(2, second, "N0CALL"),
                      TelemetryArchiveFrame(3, third, "N0CALL")});

    std::vector<PassSummary> passes;
    ASSERT_TRUE(ListPasses(*archive, {}, kDefaultPassGapMs, passes).Ok());
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].records, 1);
    EXPECT_EQ(passes[1].startMs, second);
    EXPECT_EQ(passes[1].endMs, third);

    PassSummary found;
    ASSERT_TRUE(FindPassAt(*archive, third, kDefaultPassGapMs, found).Ok());
    EXPECT_EQ(found.startMs, second);
    EXPECT_EQ(found.records, 2);

    TimeRange lastPass;
    ASSERT_TRUE(ResolveArchiveChartRange(*archive, {ArchiveChartRange::Kind::LastPass, 0, 0}, third, lastPass).Ok());
    EXPECT_EQ(lastPass.fromMs, second);
    EXPECT_EQ(lastPass.toMs, third);
}

// Records that came out of time order: a chart's bucket spans from its
// earliest record to its latest, not from the first to come to the last.
TEST_P(ArchiveBoundaries, AChartBucketSpansItsEarliestToItsLatestRecord) {
    auto archive = OpenFreshArchive(GetParam(), folder_);
    ASSERT_NE(archive, nullptr);
    std::vector<ArchiveFrame> frames;
    for (const auto& [serial, second] : {std::pair{1u, 2}, {2u, 1}, {3u, 4}, {4u, 3}}) {
        frames.push_back(TelemetryArchiveFrame(serial, kStart + second * 1000, "N0CALL"));
    }
    AddFramesOk(*archive, frames);

    // Fewer columns than records: one bucket.
    const ArchiveChartQuery query{{5}, {ArchiveChartRange::Kind::Typed, kStart, kStart + 10000}, std::nullopt, 1};
    ArchiveChartLevel level;
    ASSERT_TRUE(FetchArchiveChartLevel(*archive, query, kStart, [] { return false; }, level).Ok());
    ASSERT_TRUE(level.envelope);
    ASSERT_EQ(level.buckets.size(), 1u);
    EXPECT_EQ(level.buckets[0].firstMs, kStart + 1000);
    EXPECT_EQ(level.buckets[0].lastMs, kStart + 4000);
    EXPECT_EQ(level.buckets[0].count, 4);
}

// Two different frames whose hashes share the archive's key are two frames,
// each with its own record, in one add or in two, and each is found again.
TEST_P(ArchiveBoundaries, DifferentFramesSharingAHashKeyStayApart) {
    // Under these keys the frames of serials 2164417 and 20406377 share a key.
    constexpr FixedFrameKeys kKeys{0x0706050403020100, 0x0f0e0d0c0b0a0908};
    const ArchiveFrame first = TelemetryArchiveFrame(2164417, kStart, "N0CALL");
    const ArchiveFrame second = TelemetryArchiveFrame(20406377, kStart + 1000, "QA1XYZ");
    const FrameHash hash(kKeys.key0, kKeys.key1);
    ASSERT_NE(first.bytes, second.bytes);
    ASSERT_EQ(ArchiveFrameKey(hash(first.bytes)), ArchiveFrameKey(hash(second.bytes)));

    for (const bool oneAdd : {true, false}) {
        SCOPED_TRACE(oneAdd ? "one add" : "two adds");
        auto archive = OpenFreshArchive(GetParam(), folder_, kKeys);
        ASSERT_NE(archive, nullptr);
        if (oneAdd) {
            ExpectAddCounts(AddFramesOk(*archive, {first, second}), 2, 0, 2, 2);
        } else {
            ExpectAddCounts(AddFramesOk(*archive, {first}), 1, 0, 1, 1);
            ExpectAddCounts(AddFramesOk(*archive, {second}), 1, 0, 1, 1);
        }
        // Each found again: the second behind the first of its key.
        ExpectAddCounts(AddFramesOk(*archive, {second, first}), 0, 2, 0, 0);
        const auto records = RecordsOf(*archive);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].values, first.values);
        EXPECT_EQ(records[0].stations, "N0CALL");
        EXPECT_EQ(records[1].values, second.values);
        EXPECT_EQ(records[1].stations, "QA1XYZ");
    }
}

// A record in a block filled and written before the tail moves to an
// earlier reception's time: its frame first came without a time (record 0)
// or later (the tail's last record, for contrast).
TEST_P(ArchiveBoundaries, AnEarlierReceptionMovesARecordOfAFullBlock) {
    auto archive = OpenFreshArchive(GetParam(), folder_);
    ASSERT_NE(archive, nullptr);
    const std::uint32_t count = RecordBlock::kCapacity + 84;
    std::vector<ArchiveFrame> frames;
    frames.push_back(TelemetryArchiveFrame(0, kNoArchiveTime, "N0CALL"));
    for (std::uint32_t n = 1; n < count; ++n) frames.push_back(TelemetryArchiveFrame(n, kStart + n * 1000, "N0CALL"));
    ExpectAddCounts(AddFramesOk(*archive, frames), count, 0, count, count);
    // The last frame's time moves 18 minutes earlier where two stations
    // agree on it against the one that stamped it first.
    ExpectAddCounts(AddFramesOk(*archive, {TelemetryArchiveFrame(0, kStart - 5000, "QA1XYZ"),
                                   TelemetryArchiveFrame(count - 1, kStart - 3000, "QA1XYZ"),
                                   TelemetryArchiveFrame(count - 1, kStart - 2000, "QA2XYZ")}),
                 0, 3, 3, 0);

    const TimeRange early{kStart - 10000, kStart};
    ChannelSeriesData series;
    ASSERT_TRUE(ReadChannel(*archive, 0, early, series).Ok());
    EXPECT_EQ(series.timesMs, (std::vector<std::int64_t>{kStart - 5000, kStart - 3000}));
    EXPECT_EQ(series.values, (std::vector<double>{frames[0].values[0], frames[count - 1].values[0]}));
    const auto records = RecordsOf(*archive, early);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].stations, "N0CALL; QA1XYZ");
    EXPECT_EQ(records[0].values, frames[0].values);
    std::vector<PassSummary> passes;
    ASSERT_TRUE(ListPasses(*archive, early, kDefaultPassGapMs, passes).Ok());
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].records, 2);
    EXPECT_EQ(RecordsOf(*archive).size(), count);
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveBoundaries, ::testing::ValuesIn(ArchiveBackends()),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
}  // namespace pelorin::test
