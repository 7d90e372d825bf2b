// What every back end gives alike, run over each of them: a reduction's
// least and greatest value, the record times of a range, and the values a
// sync sends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "archive/ArchiveChartLevel.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/RecordBlock.h"

namespace pelorin::test {
namespace {

constexpr std::int64_t kStart = 1776767400000;  // 2026-04-21 10:30:00 UTC
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class ArchiveAgreement : public ::testing::TestWithParam<std::string> {
protected:
    TempFolder folder_;
};

// A value that is no number (a channel a frame did not give) is counted in
// its bucket but is neither its least nor its greatest, wherever it comes:
// in the buckets of a reduction and of a chart alike.
TEST_P(ArchiveAgreement, ANaNStaysOutOfABucketsLeastAndGreatest) {
    auto archive = OpenFreshArchive(GetParam(), folder_);
    ASSERT_NE(archive, nullptr);
    constexpr std::size_t kChannel = 5;
    std::vector<ArchiveFrame> frames;
    const std::vector<double> values{kNaN, 3.0, kNaN, 1.0, 2.0};
    for (std::uint32_t i = 0; i < values.size(); ++i) {
        frames.push_back(TelemetryArchiveFrame(i + 1, kStart + i * 1000, "N0CALL"));
        frames.back().values[kChannel] = values[i];
    }
    // A second bucket of no number at all.
    frames.push_back(TelemetryArchiveFrame(9, kStart + 9000, "N0CALL"));
    frames.back().values[kChannel] = kNaN;
    AddFramesOk(*archive, frames);
    const TimeRange range{kStart, kStart + 9999};

    std::vector<ChannelBucket> buckets;
    ASSERT_TRUE(ReduceChannel(*archive, kChannel, range, 2, buckets).Ok());
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].count, 5);
    EXPECT_EQ(buckets[0].min, 1.0);
    EXPECT_EQ(buckets[0].max, 3.0);
    EXPECT_EQ(buckets[1].count, 1);
    EXPECT_TRUE(std::isnan(buckets[1].min) && std::isnan(buckets[1].max));

    const ArchiveChartRange typed{ArchiveChartRange::Kind::Typed, range.fromMs, range.toMs};
    const ArchiveChartQuery query{{kChannel}, typed, std::nullopt, 2};
    ArchiveChartLevel level;
    ASSERT_TRUE(FetchArchiveChartLevel(*archive, query, kStart, [] { return false; }, level).Ok());
    ASSERT_TRUE(level.envelope);
    ASSERT_EQ(level.buckets.size(), 2u);
    EXPECT_EQ(level.buckets[0].minima[0], 1.0);
    EXPECT_EQ(level.buckets[0].maxima[0], 3.0);
    EXPECT_TRUE(std::isnan(level.buckets[1].minima[0]));
}

// The times of a range's records come in chunks that hold records, without
// values, from every back end: also where a block overlaps the range with
// no record inside it.
TEST_P(ArchiveAgreement, RecordTimesComeWithoutValuesInChunksThatHoldRecords) {
    auto archive = OpenFreshArchive(GetParam(), folder_);
    ASSERT_NE(archive, nullptr);
    AddFramesOk(*archive, {TelemetryArchiveFrame(1, kStart, "N0CALL"),
                           TelemetryArchiveFrame(2, kStart + 100000, "N0CALL"),
                           TelemetryArchiveFrame(3, kStart + 50000, "N0CALL")});
    struct Case {
        TimeRange range;
        std::vector<std::int64_t> times;
    };
    for (const Case& c : {Case{{}, {kStart, kStart + 100000, kStart + 50000}},
                          Case{{kStart + 40000, kStart + 60000}, {kStart + 50000}},
                          Case{{kStart + 10000, kStart + 20000}, {}}}) {
        // The whole range's start is far below kStart: traced as it is.
        SCOPED_TRACE(c.range.IsWhole() ? std::string("the whole range") : std::to_string(c.range.fromMs - kStart));
        std::vector<std::int64_t> times;
        int chunks = 0;
        ASSERT_TRUE(archive
                        ->ScanRecordTimes(c.range,
                                          [&](std::span<const std::int64_t> chunk, std::span<const double> values) {
                                              ++chunks;
                                              EXPECT_FALSE(chunk.empty());
                                              EXPECT_TRUE(values.empty());
                                              times.insert(times.end(), chunk.begin(), chunk.end());
                                          })
                        .Ok());
        EXPECT_EQ(times, c.times);
        EXPECT_EQ(chunks, c.times.empty() ? 0 : 1);
        // A channel's chunks hold records too.
        chunks = 0;
        ASSERT_TRUE(archive
                        ->ScanChannel(4, c.range,
                                      [&](std::span<const std::int64_t> chunk, std::span<const double> values) {
                                          ++chunks;
                                          EXPECT_FALSE(chunk.empty());
                                          EXPECT_EQ(values.size(), chunk.size());
                                      })
                        .Ok());
        EXPECT_EQ(chunks, c.times.empty() ? 0 : 1);
    }
}

// A sync sends the values the archive holds, which its own reads give, not
// the frame decoded again: a record stored with other values than today's
// decoding gives reaches the other archive as it is.
TEST_P(ArchiveAgreement, ASyncSendsTheValuesTheArchiveHolds) {
    auto sender = OpenFreshArchive(GetParam(), folder_);
    ASSERT_NE(sender, nullptr);
    ArchiveFrame frame = TelemetryArchiveFrame(1, kStart, "N0CALL");
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) frame.values[channel] = 0.5 + static_cast<double>(channel);
    AddFramesOk(*sender, {frame});

    std::int64_t cursor = 0;
    std::vector<ArchiveFrame> sent;
    ASSERT_TRUE(sender->ReadFramesAfter(cursor, 10, [&](const ArchiveFrame& f) { sent.push_back(f); }).Ok());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].decoded);
    EXPECT_EQ(sent[0].values, frame.values);

    // Added elsewhere as a sync adds them, they read back the same there.
    auto receiver = OpenFreshArchive("sqlite", folder_);
    ASSERT_NE(receiver, nullptr);
    AddFramesOk(*receiver, sent);
    const auto records = RecordsOf(*receiver);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].values, RecordsOf(*sender)[0].values);
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveAgreement, ::testing::ValuesIn(ArchiveBackends()),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
}  // namespace pelorin::test
