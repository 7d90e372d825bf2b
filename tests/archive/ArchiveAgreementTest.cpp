// What every back end gives alike, run over each of them: a reduction's
// least and greatest value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "archive/ArchiveChartLevel.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveTestSupport.h"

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

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveAgreement, ::testing::ValuesIn(ArchiveBackends()),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
}  // namespace pelorin::test
