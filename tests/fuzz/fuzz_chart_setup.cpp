// Parses arbitrary bytes as a chart setup; a setup that parses is written
// and parsed again to the same setup, and written again to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "output/ChartSetup.h"
#include "telemetry/ChannelTable.h"

namespace {

using namespace pelorin;

// Compares two setups field by field, the y ranges pairwise in order, so the same ranges listed in
// another order count as different.
bool SameSetup(const ChartSetup& left, const ChartSetup& right) {
    if (left.yRanges.size() != right.yRanges.size()) return false;
    for (std::size_t index = 0; index < left.yRanges.size(); ++index) {
        if (left.yRanges[index].axisKey != right.yRanges[index].axisKey ||
            !(left.yRanges[index].range == right.yRanges[index].range)) {
            return false;
        }
    }
    return left.channels == right.channels && left.xMode == right.xMode && left.stackAll == right.stackAll &&
           left.gapLimitSeconds == right.gapLimitSeconds && left.runningMeanWindow == right.runningMeanWindow &&
           left.runningMeanChannels == right.runningMeanChannels && left.xRange == right.xRange &&
           left.autoY == right.autoY;
}

// True when every index is below kChannelCount; an empty list passes.
bool ChannelsExist(const std::vector<std::size_t>& channels) {
    for (const std::size_t channel : channels) {
        if (channel >= kChannelCount) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ChartSetupProblem problem;
    const auto setup = ParseChartSetup(text, &problem);
    // A refused input needs only a non-empty message for its problem.
    if (!setup) {
        // Every fault has words for the user.
        FUZZ_CHECK(!ChartSetupProblemText(problem).empty());
        return 0;
    }
    // What any parsed setup must hold: channel indexes within the table, a running-mean window of
    // 0 to 10000, a positive gap limit when one is given, and every range strictly rising.
    FUZZ_CHECK(ChannelsExist(setup->channels));
    FUZZ_CHECK(!setup->runningMeanChannels || ChannelsExist(*setup->runningMeanChannels));
    FUZZ_CHECK(setup->runningMeanWindow >= 0 && setup->runningMeanWindow <= 10000);
    FUZZ_CHECK(!setup->gapLimitSeconds || *setup->gapLimitSeconds > 0);
    FUZZ_CHECK(!setup->xRange || setup->xRange->lower < setup->xRange->upper);
    for (const ChartAxisRange& axis : setup->yRanges) FUZZ_CHECK(axis.range.lower < axis.range.upper);

    // Writing and then reading must give back an equal setup, and writing that again must give the
    // same text, so the written form is settled after one pass.
    const std::string written = ChartSetupJson(*setup);
    ChartSetupProblem again;
    const auto reread = ParseChartSetup(written, &again);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(SameSetup(*setup, *reread));
    FUZZ_CHECK(ChartSetupJson(*reread) == written);
    return 0;
}
