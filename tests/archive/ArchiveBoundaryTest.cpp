// Boundaries of the archive that every back end must hold: where a pass
// ends, what a chart bucket spans, which frames are the same, and where an
// earlier reception moves a record. Run over each back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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

// A live station adds a frame at a time: each record is a row of its own
// until its block fills and is written whole. Records staged by earlier
// adds, moved earlier, and those of the block written whole read back alike
// through every read, and a sync sends their values.
TEST_P(ArchiveBoundaries, RecordsAddedOneAtATimeReadBackAcrossTheFillingOfTheirBlock) {
    auto archive = OpenFreshArchive(GetParam(), folder_);
    ASSERT_NE(archive, nullptr);
    constexpr std::uint32_t kFirstAdd = RecordBlock::kCapacity - 6;
    constexpr std::uint32_t kCount = RecordBlock::kCapacity + 5;
    std::vector<ArchiveFrame> frames;
    for (std::uint32_t n = 0; n < kCount; ++n) frames.push_back(TelemetryArchiveFrame(n, kStart + n * 1000, "N0CALL"));
    ExpectAddCounts(AddFramesOk(*archive, std::vector(frames.begin(), frames.begin() + kFirstAdd)), kFirstAdd, 0,
                    kFirstAdd, kFirstAdd);
    for (std::uint32_t n = kFirstAdd; n < kCount; ++n) {
        ExpectAddCounts(AddFramesOk(*archive, {frames[n]}), 1, 0, 1, 1);
        // A record staged by an earlier add, and one of the first add, are
        // received earlier by another station: before and after the fill
        // (the first then moves before its neighbour).
        if (n == kFirstAdd + 2 || n == kCount - 1) {
            const std::uint32_t moved = n == kFirstAdd + 2 ? kFirstAdd + 1 : kFirstAdd - 1;
            // Seconds earlier: the two stations agree, and the earlier counts.
            frames[moved].receptions.push_back({frames[moved].receptions.front().timeMs - 2500, "QA1XYZ",
                                                ReceptionOrigin::CaptureFile, "q.kss"});
            AddFramesOk(*archive, {frames[moved]});
        }
    }
    std::vector<std::pair<std::int64_t, std::uint32_t>> expected;  // (time, frame) in time order
    for (std::uint32_t n = 0; n < kCount; ++n) {
        std::int64_t time = frames[n].receptions.front().timeMs;
        for (const ArchiveReception& reception : frames[n].receptions) time = std::min(time, reception.timeMs);
        expected.emplace_back(time, n);
    }
    std::sort(expected.begin(), expected.end());

    const auto records = RecordsOf(*archive);
    ASSERT_EQ(records.size(), kCount);
    ChannelSeriesData series;
    ASSERT_TRUE(ReadChannel(*archive, 7, {}, series).Ok());
    ASSERT_EQ(series.timesMs.size(), kCount);
    std::vector<std::pair<std::int64_t, double>> channel;
    for (std::size_t i = 0; i < series.timesMs.size(); ++i) channel.emplace_back(series.timesMs[i], series.values[i]);
    std::sort(channel.begin(), channel.end());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [time, n] = expected[i];
        EXPECT_EQ(records[i].timeMs, time) << "record of frame " << n;
        EXPECT_EQ(records[i].values, frames[n].values) << "record of frame " << n;
        EXPECT_EQ(channel[i], std::pair(time, frames[n].values[7])) << "frame " << n;
    }
    std::vector<PassSummary> passes;
    ASSERT_TRUE(ListPasses(*archive, {}, kDefaultPassGapMs, passes).Ok());
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].records, kCount);

    std::int64_t cursor = 0;
    std::set<std::size_t> sent;
    for (std::int64_t before = -1; before != cursor;) {
        before = cursor;
        ASSERT_TRUE(archive->ReadFramesAfter(cursor, 500, [&](const ArchiveFrame& frame) {
            const auto n = static_cast<std::size_t>(std::find_if(frames.begin(), frames.end(), [&](const ArchiveFrame& f) {
                                                         return f.bytes == frame.bytes;
                                                     }) - frames.begin());
            ASSERT_LT(n, frames.size());
            EXPECT_EQ(frame.values, frames[n].values) << "frame " << n;
            sent.insert(n);
        }).Ok());
    }
    EXPECT_EQ(sent.size(), kCount);
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveBoundaries, ::testing::ValuesIn(ArchiveBackends()),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
}  // namespace pelorin::test
