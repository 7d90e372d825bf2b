// A record's time against a station whose clock is off, and forgetting a
// station, on every back end.
#include <gtest/gtest.h>

#include <sstream>

#include "archive/ArchiveQueries.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/ArchivedFrameReader.h"
#include "capture/CaptureLoad.h"

namespace pelorin::test {
namespace {

constexpr std::int64_t kStart = 1776767400000;  // 2026-04-21 10:30:00 UTC
constexpr std::int64_t kBadClock = 946684800000;  // 2000-01-01 00:00:00 UTC
constexpr std::int64_t kDay = 24 * 3600 * 1000;
constexpr std::int64_t kStep = 30000;
constexpr std::uint32_t kPassFrames = 20;

using Adds = std::vector<std::vector<ArchiveFrame>>;

// `count` telemetry frames from `firstSerial`, one every 30 s from `startMs`.
std::vector<ArchiveFrame> Pass(const std::string& station, std::int64_t startMs, std::uint32_t firstSerial = 0,
                               std::uint32_t count = kPassFrames) {
    std::vector<ArchiveFrame> frames;
    for (std::uint32_t i = 0; i < count; ++i) {
        frames.push_back(TelemetryArchiveFrame(firstSerial + i, startMs + i * kStep, station));
    }
    return frames;
}

// The good pass as a station whose clock stamps 2000-01-01 received it,
// with three records and another station's frame nobody else heard.
std::vector<ArchiveFrame> BadClockPass() {
    std::vector<ArchiveFrame> frames = Pass("QB4DCLK", kBadClock);
    for (ArchiveFrame& own : Pass("QB4DCLK", kBadClock + kPassFrames * kStep, 100, 3)) frames.push_back(own);
    ArchiveFrame other;
    other.bytes = {0x82, 0xA0, 0x40, 0x40, 0x40, 0x40, 0x60, 0x88, 0x98, 0x62, 0x82, 0x84, 0x86, 0x61, 0x03, 0xF0, 0x41};
    other.receptions.push_back({kBadClock + kStep / 2, "QB4DCLK", ReceptionOrigin::CaptureFile, "clock.kss"});
    frames.push_back(other);
    return frames;
}

// The frames of the passes (of the same frames) as one add of an export
// that lists every station's reception.
std::vector<ArchiveFrame> Merged(const std::vector<std::vector<ArchiveFrame>>& passes) {
    std::vector<ArchiveFrame> frames = passes.front();
    for (std::size_t pass = 1; pass < passes.size(); ++pass) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            frames[i].receptions.push_back(passes[pass][i].receptions.front());
            frames[i].receptions.back().origin = ReceptionOrigin::NetworkExport;
        }
    }
    for (ArchiveFrame& frame : frames) frame.receptions.front().origin = ReceptionOrigin::NetworkExport;
    return frames;
}

// What a user sees of the archive over `range`: its passes, its records,
// a channel's chart, its frames; with or without who received them.
std::string View(MissionArchive& archive, TimeRange range, bool withStations) {
    std::ostringstream view;
    std::vector<PassSummary> passes;
    EXPECT_TRUE(ListPasses(archive, range, kDefaultPassGapMs, passes).Ok());
    for (const PassSummary& pass : passes) {
        view << "pass " << pass.startMs << ".." << pass.endMs << " records " << pass.records;
        if (withStations) {
            for (const std::string& station : pass.stations) view << ' ' << station;
            for (const PassOrigin& origin : pass.origins) view << ' ' << origin.name;
        }
        view << '\n';
    }
    for (const ArchivedRecord& record : RecordsOf(archive, range)) {
        view << "record " << record.timeMs << ' ' << record.values[1] << (withStations ? " " + record.stations : "") << '\n';
    }
    ChannelSeriesData series;
    EXPECT_TRUE(ReadChannel(archive, 1, range, series).Ok());
    view << "chart";
    for (const std::int64_t time : series.timesMs) view << ' ' << time;
    std::int64_t times = 0;
    EXPECT_TRUE(archive.ScanRecordTimes(range, [&](auto chunk, auto) { times += static_cast<std::int64_t>(chunk.size()); }).Ok());
    view << "\nrecord times " << times << '\n';
    EXPECT_TRUE(archive.ReadFrames(range, [&](const ArchiveFrame& frame) {
        view << "frame " << frame.timeMs;
        if (withStations) view << " receptions " << frame.receptions.size();
        view << '\n';
        return true;
    }).Ok());
    // A pass opened in the window: its frames read into a load.
    TelemetryWorkspace workspace;
    CaptureLoad load(workspace, "");
    ArchivedFrameReader reader(archive);
    const std::vector<TimeRange> ranges{range};
    load.ReadFrom("pass", [&](FrameDispatcher& dispatcher, FileReport& file) {
        EXPECT_TRUE(reader.Read(ranges, dispatcher, file).Ok());
    });
    load.Finish();
    view << "loaded";
    for (const std::int64_t time : reader.RecordTimes()) view << ' ' << time;
    for (int record = 1; record <= workspace.Store.RecordCount(); ++record) view << ' ' << workspace.Store.At(record).Timestamp;
    view << '\n';
    return view.str();
}

// A server holds one archive at a time: each opens anew, so what an archive
// is compared with is looked at before the archive is made.
class ArchiveClock : public ::testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<MissionArchive> ArchiveOf(const Adds& adds) {
        auto archive = OpenFreshArchive(GetParam(), folder_);
        EXPECT_NE(archive, nullptr);
        if (archive == nullptr) return archive;
        for (const std::vector<ArchiveFrame>& add : adds) AddFramesOk(*archive, add);
        return archive;
    }
    TempFolder folder_;
};

TEST_P(ArchiveClock, AStationWithAClockYearsOffMovesNoGoodPass) {
    struct Case {
        const char* name;
        Adds adds;
        // The same without the station whose clock is off.
        Adds alone;
    };
    const auto good = Pass("QG1OOD", kStart);
    const auto second = Pass("QG2OOD", kStart + 2000);
    const auto bad = BadClockPass();
    const std::vector<ArchiveFrame> badOfPass(bad.begin(), bad.begin() + kPassFrames);
    const Case cases[] = {
        {"after a good station", {good, bad}, {good}},
        {"between two good stations", {good, bad, second}, {good, second}},
        {"first, then two good stations", {bad, good, second}, {good, second}},
        {"beside two good stations in one export", {Merged({badOfPass, good, second})}, {Merged({good, second})}},
    };
    const TimeRange aroundPass{kStart - 3600000, kStart + 3600000};
    const TimeRange aroundBadClock{kBadClock - kDay, kBadClock + kDay};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto alone = ArchiveOf(c.alone);
        ASSERT_NE(alone, nullptr);
        const std::string aloneView = View(*alone, aroundPass, false);
        alone.reset();
        auto archive = ArchiveOf(c.adds);
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(View(*archive, aroundPass, false), aloneView);
        const auto records = RecordsOf(*archive, aroundPass);
        ASSERT_EQ(records.size(), kPassFrames);
        EXPECT_EQ(records.front().timeMs, kStart);
        // In 2000 only what nobody else received.
        EXPECT_EQ(RecordsOf(*archive, aroundBadClock).size(), c.adds.size() == 1 ? 0u : 3u);
    }
}

TEST_P(ArchiveClock, ForgettingAStationGivesTheArchiveThatNeverSawIt) {
    struct Case {
        const char* name;
        Adds adds;
        ForgetCounts expected;
    };
    const auto good = Pass("QG1OOD", kStart);
    const auto bad = BadClockPass();
    const Case cases[] = {
        // 20 receptions of the good pass, 3 records and a frame of its own.
        {"that came after the good station", {good, bad}, {24, 4, 3, 0}},
        {"that came first and set the times", {bad, good}, {24, 4, 3, kPassFrames}},
    };
    auto never = ArchiveOf({good});
    ASSERT_NE(never, nullptr);
    const std::string neverView = View(*never, {}, true);
    never.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = ArchiveOf(c.adds);
        ASSERT_NE(archive, nullptr);
        std::int64_t highestBefore = 0;
        ASSERT_TRUE(archive->HighestPosition(highestBefore).Ok());

        ForgetCounts counts;
        const ArchiveResult forgot = archive->Forget("QB4DCLK", {}, counts);
        ASSERT_TRUE(forgot.Ok()) << forgot.error;
        EXPECT_EQ(counts.receptions, c.expected.receptions);
        EXPECT_EQ(counts.frames, c.expected.frames);
        EXPECT_EQ(counts.records, c.expected.records);
        EXPECT_EQ(counts.movedRecords, c.expected.movedRecords);
        EXPECT_EQ(View(*archive, {}, true), neverView);

        // A peer that synced up to here is never sent a later reception
        // under a position it got past.
        std::int64_t highestAfter = 0;
        ASSERT_TRUE(archive->HighestPosition(highestAfter).Ok());
        EXPECT_EQ(highestAfter, highestBefore);
        // Added again, the forgotten frames come back as new records.
        ExpectAddCounts(AddFramesOk(*archive, bad), 4, kPassFrames, 24, 3);
        std::int64_t highestAgain = 0;
        ASSERT_TRUE(archive->HighestPosition(highestAgain).Ok());
        EXPECT_GT(highestAgain, highestBefore);
        EXPECT_EQ(RecordsOf(*archive).size(), kPassFrames + 3);
    }
}

TEST_P(ArchiveClock, ForgettingARangeTakesOnlyItAndAnUnknownStationChangesNothing) {
    const auto good = Pass("QG1OOD", kStart);
    const auto bad = BadClockPass();
    // The same station the next day, its clock set right.
    const auto fixed = Pass("QB4DCLK", kStart + kDay, 200, 5);
    auto without2000 = ArchiveOf({good, fixed});
    ASSERT_NE(without2000, nullptr);
    const std::string without2000View = View(*without2000, {}, true);
    without2000.reset();
    auto archive = ArchiveOf({good, bad, fixed});
    ASSERT_NE(archive, nullptr);

    struct Case {
        const char* station;
        TimeRange range;
        ArchiveFault fault;
        ForgetCounts expected;
    };
    const Case cases[] = {
        {"QZ9NONE", {}, ArchiveFault::UnknownStation, {}},
        {"QB4DCLK", {kBadClock - kDay, kBadClock + kDay}, ArchiveFault::None, {24, 4, 3, 0}},
        // Done already: nothing more to forget there.
        {"QB4DCLK", {kBadClock - kDay, kBadClock + kDay}, ArchiveFault::None, {0, 0, 0, 0}},
        {"QG1OOD", {kStart + kDay, kStart + 2 * kDay}, ArchiveFault::None, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        const std::string before = View(*archive, {}, true);
        ForgetCounts counts{9, 9, 9, 9};
        const ArchiveResult forgot = archive->Forget(c.station, c.range, counts);
        EXPECT_EQ(forgot.fault, c.fault) << forgot.error;
        EXPECT_EQ(counts.receptions, c.expected.receptions);
        EXPECT_EQ(counts.frames, c.expected.frames);
        EXPECT_EQ(counts.records, c.expected.records);
        if (!forgot.Ok()) {
            EXPECT_EQ(View(*archive, {}, true), before);
        }
    }
    EXPECT_EQ(View(*archive, {}, true), without2000View);
}

// A frame whose hash key another frame shares is found again after that
// one was forgotten, whichever of the two was stored first.
TEST_P(ArchiveClock, AFrameSharingAHashKeyWithAForgottenOneIsStillFound) {
    // Under these keys the frames of serials 2164417 and 20406377 share a key.
    constexpr FixedFrameKeys kKeys{0x0706050403020100, 0x0f0e0d0c0b0a0908};
    const ArchiveFrame first = TelemetryArchiveFrame(2164417, kStart, "QB4DCLK");
    const ArchiveFrame second = TelemetryArchiveFrame(20406377, kStart + 1000, "QG1OOD");
    auto archive = OpenFreshArchive(GetParam(), folder_, kKeys);
    ASSERT_NE(archive, nullptr);
    AddFramesOk(*archive, {first, second});
    ForgetCounts counts;
    ASSERT_TRUE(archive->Forget("QB4DCLK", {}, counts).Ok());
    EXPECT_EQ(counts.frames, 1);
    ExpectAddCounts(AddFramesOk(*archive, {second}), 0, 1, 0, 0);
    ExpectAddCounts(AddFramesOk(*archive, {first}), 1, 0, 1, 1);
    ExpectAddCounts(AddFramesOk(*archive, {first, second}), 0, 2, 0, 0);
    EXPECT_EQ(RecordsOf(*archive).size(), 2u);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveClock, ::testing::ValuesIn(ArchiveBackends()),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace pelorin::test
