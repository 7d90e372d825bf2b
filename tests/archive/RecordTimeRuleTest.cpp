// The rule that decides a frame's time from its receptions' own times.
#include <gtest/gtest.h>

#include <vector>

#include "archive/RecordTimeRule.h"

namespace pelorin::test {
namespace {

// Two epoch-millisecond times far more than ten minutes apart, so a reception at kBad never agrees
// with one at kGood.
constexpr std::int64_t kGood = 1776767400000;  // 2026-04-21 10:30:00 UTC
constexpr std::int64_t kBad = 946684800000;    // 2000-01-01 00:00:00 UTC
constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

// As the cases expect: receptions without a time are ignored, each station votes once, and times
// at most ten minutes apart agree. A group holding a majority gives its earliest time; otherwise
// the group of the first reception by order does. In the last case kGood + kMinute comes first
// with kGood near it, two of four is no majority, so their earliest, kGood, wins.
TEST(RecordTimeRule, AgreeingStationsOutvoteAClockThatIsOffAndTheFirstDecidesATie) {
    struct Case {
        const char* name;
        std::vector<ReceptionTime> receptions;  // time, station, order
        std::int64_t expected;
    };
    const Case cases[] = {
        {"no reception", {}, kNoArchiveTime},
        {"none with a time", {{kNoArchiveTime, 1, 1}, {kNoArchiveTime, 2, 2}}, kNoArchiveTime},
        {"one", {{kGood, 1, 1}}, kGood},
        {"two that agree: the earlier", {{kGood + kMinute, 1, 1}, {kGood, 2, 2}}, kGood},
        {"two that disagree, the good first", {{kGood, 1, 1}, {kBad, 2, 2}}, kGood},
        {"two that disagree, the bad first", {{kBad, 2, 1}, {kGood, 1, 2}}, kBad},
        {"two good outvote a bad that came first", {{kBad, 3, 1}, {kGood + 2000, 2, 2}, {kGood, 1, 3}}, kGood},
        {"two bad outvote a good", {{kGood, 1, 1}, {kBad, 2, 2}, {kBad + 1000, 3, 3}}, kBad},
        {"a station's many receptions are one voice",
         {{kGood, 1, 1}, {kBad, 2, 2}, {kBad + 1, 2, 3}, {kBad + 2, 2, 4}},
         kGood},
        {"a reception without a time has no voice", {{kNoArchiveTime, 3, 1}, {kGood, 1, 2}, {kBad, 2, 3}}, kGood},
        {"ten minutes apart still agree", {{kGood + 10 * kMinute, 1, 1}, {kGood, 2, 2}}, kGood},
        {"more than ten minutes apart do not", {{kGood + 10 * kMinute + 1, 1, 1}, {kGood, 2, 2}}, kGood + 10 * kMinute + 1},
        {"no majority of three: the first decides", {{kGood + kDay, 1, 1}, {kGood, 2, 2}, {kGood + 2 * kDay, 3, 3}},
         kGood + kDay},
        {"the first with those near it: their earliest",
         {{kGood + kMinute, 1, 1}, {kBad, 2, 2}, {kBad + kDay, 3, 3}, {kGood, 4, 4}},
         kGood},
    };
    // SCOPED_TRACE names the failing case, since all cases share one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordTimeOf(c.receptions), c.expected);
    }
}

}  // namespace
}  // namespace pelorin::test
