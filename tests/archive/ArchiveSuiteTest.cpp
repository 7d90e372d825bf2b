// The behaviour every archive back end shares, run over each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <span>
#include <thread>

#include "archive/ArchiveChartLevel.h"
#include "archive/ArchiveChartSource.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveSync.h"
#include "archive/ArchivedFrameReader.h"
#include "archive/OpenArchive.h"
#include "capture/CaptureLoad.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/RecordBlock.h"

namespace pelorin::test {
namespace {

constexpr std::int64_t kStart = 1776767400000;  // 2026-04-21 10:30:00 UTC
// Times throughout are epoch milliseconds, so a minute is 60000 and a second is 1000.
constexpr std::int64_t kMinute = 60000;

// Gathers each record in the range through a visitor that returns true to keep reading. The
// default range reads the whole mission, including records without a time. A failed read is only
// an expectation, so the records read before it are still returned.
std::vector<ArchivedRecord> AllRecords(MissionArchive& archive, TimeRange range = {}) {
    std::vector<ArchivedRecord> records;
    const ArchiveResult read = archive.ReadRecords(range, [&](const ArchivedRecord& record) {
        records.push_back(record);
        return true;
    });
    EXPECT_TRUE(read.Ok()) << read.error;
    return records;
}

// Parameterised by back-end name, so each TEST_P runs once for every back end. Fresh uses EXPECT
// rather than ASSERT because gtest ASSERT macros only work in functions returning void; callers
// assert on the pointer themselves.
class ArchiveSuite : public ::testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<MissionArchive> Fresh() {
        auto archive = OpenFreshArchive(GetParam(), folder_);
        EXPECT_NE(archive, nullptr);
        return archive;
    }
    // As a fixture member it outlives the archives the test body opens, because those are locals
    // destroyed when the body ends.
    TempFolder folder_;
};

// A reader beside another connection's writer sees whole commits, never a
// block whose times come from one commit and its values from the next.
TEST(SqliteArchiveReads, AReaderBesideAWriterSeesWholeCommits) {
    // Two connections to one SQLite file: a writer on a thread and a reader polling on the main
    // thread.
    TempFolder folder;
    const std::string path = folder.File("shared.sqlite");
    // Reused for both opens, so after the second open it holds only that open's error.
    ArchiveResult opened;
    const auto writer = OpenMissionArchive(path, opened);
    ASSERT_NE(writer, nullptr) << opened.error;
    const auto reader = OpenMissionArchive(path, opened);
    ASSERT_NE(reader, nullptr) << opened.error;
    // Each Add call carries one frame, which gives the reader many chances to run between the
    // writer's calls.
    constexpr std::uint32_t kFrames = 300;
    std::atomic<bool> done{false};
    std::thread adding([&] {
        for (std::uint32_t serial = 0; serial < kFrames; ++serial) {
            // Serial and time rise together a second apart, so every frame is distinct and becomes
            // its own record.
            const ArchiveFrame frame = TelemetryArchiveFrame(serial, kStart + serial * 1000, "QK3WN");
            AddCounts counts;
            // A failed add ends the thread early; the count check after join then catches it.
            if (!writer->Add(std::span(&frame, 1), counts).Ok()) break;
        }
        // Set even after a break, so the read loop below ends however the writer stops.
        done = true;
    });
    std::string failure;
    // Reads to the end on each pass and keeps only the first error; the loop also stops as soon as
    // one read fails.
    while (!done && failure.empty()) {
        const ArchiveResult read = reader->ReadRecords({}, [](const ArchivedRecord&) { return true; });
        if (!read.Ok()) failure = read.error;
    }
    adding.join();
    // Comparing with an empty string prints the error text when a read failed.
    EXPECT_EQ(failure, "");
    EXPECT_EQ(AllRecords(*reader).size(), kFrames);
}

TEST_P(ArchiveSuite, KeepsEachFrameOnceWithEveryReceptionAndItsEarliestTime) {
    auto archive = Fresh();
    ASSERT_NE(archive, nullptr);
    const ArchiveFrame a = TelemetryArchiveFrame(1, kStart + kMinute, "QK3WN");
    const ArchiveFrame b = TelemetryArchiveFrame(2, kStart + 2 * kMinute, "QK3WN");
    // Read against the other calls in this suite, the four counts line up as new frames, known
    // frames, new receptions and new records: two of each here, and nothing known.
    ExpectAddCounts(AddFramesOk(*archive, {a, b}), 2, 0, 2, 2);

    // Heard by a second station a minute earlier, and the first reception again.
    ArchiveFrame earlier = TelemetryArchiveFrame(1, kStart, "N0CALL");
    // The earlier copy is frame 1 heard by another station, so it is known but adds a reception;
    // resending the first reception adds none.
    ExpectAddCounts(AddFramesOk(*archive, {earlier, a}), 0, 2, 1, 0);
    // The very same add again adds nothing.
    ExpectAddCounts(AddFramesOk(*archive, {earlier, a, b}), 0, 3, 0, 0);

    const auto records = AllRecords(*archive);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].timeMs, kStart);
    // Stations follow the order their receptions were added, not reception time: the second
    // station heard frame 1 earlier yet is listed second.
    EXPECT_EQ(records[0].stations, "QK3WN; N0CALL");
    EXPECT_EQ(records[0].stationCount, 2);
    EXPECT_EQ(records[0].values, a.values);
    EXPECT_EQ(records[1].timeMs, kStart + 2 * kMinute);
    EXPECT_EQ(records[1].stations, "QK3WN");
    EXPECT_EQ(records[1].values, b.values);

    ChannelSeriesData series;
    // The channel series holds the same record times as the records, with the channel 1 value of
    // each.
    ASSERT_TRUE(ReadChannel(*archive, 1, {}, series).Ok());
    EXPECT_EQ(series.timesMs, (std::vector<std::int64_t>{kStart, kStart + 2 * kMinute}));
    EXPECT_EQ(series.values, (std::vector<double>{a.values[1], b.values[1]}));
}

TEST_P(ArchiveSuite, ChannelsReadBackAcrossBlocksTransactionsAndTimeOrder) {
    auto archive = Fresh();
    ASSERT_NE(archive, nullptr);
    // More records than two blocks, in transactions that end inside blocks,
    // arriving out of time order.
    std::vector<ArchiveFrame> frames;
    // More records than two blocks hold, so reads must join blocks.
    const std::size_t count = 2 * RecordBlock::kCapacity + 300;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Multiplying by 7919 modulo count scatters the times: frame 0 is at kStart, frame 1 at
        // 7919 mod count seconds later, and so on. The map below and the size check rely on this
        // giving each frame its own second.
        const std::int64_t time = kStart + static_cast<std::int64_t>((i * 7919) % count) * 1000;
        frames.push_back(TelemetryArchiveFrame(i + 10, time, "QK3WN"));
    }
    // Batches of 700 frames, the last cut short by min, so the transaction boundaries fall inside
    // blocks.
    for (std::size_t first = 0; first < count; first += 700) {
        const std::size_t last = std::min(count, first + 700);
        AddFramesOk(*archive, std::vector<ArchiveFrame>(frames.begin() + first, frames.begin() + last));
    }
    std::map<std::int64_t, const ArchiveFrame*> byTime;
    // Time-ordered reference for the expected series; it relies on reception times being distinct.
    for (const ArchiveFrame& frame : frames) byTime[frame.receptions[0].timeMs] = &frame;

    // 1300 records, so that each of 10 buckets holds 130.
    const TimeRange middle{kStart + 500 * 1000, kStart + 1799 * 1000};
    // The first, second, a middle and the last channel, so both ends of the channel list are read.
    for (const std::size_t channel : {std::size_t{0}, std::size_t{1}, std::size_t{5}, kChannelCount - 1}) {
        SCOPED_TRACE(channel);
        ChannelSeriesData series;
        ASSERT_TRUE(ReadChannel(*archive, channel, middle, series).Ok());
        std::vector<std::int64_t> times;
        std::vector<double> values;
        for (const auto& [time, frame] : byTime) {
            if (!middle.Contains(time)) continue;
            times.push_back(time);
            values.push_back(frame->values[channel]);
        }
        EXPECT_EQ(series.timesMs, times);
        EXPECT_EQ(series.values, values);

        std::vector<ChannelBucket> buckets;
        // Asks for 10 buckets over the range; the checks below expect them split by record count,
        // not by time.
        ASSERT_TRUE(ReduceChannel(*archive, channel, middle, 10, buckets).Ok());
        std::int64_t counted = 0;
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            // Bucket i covers records i*n/10 up to (i+1)*n/10: with n = 1300, bucket 3 holds
            // records 390 to 519.
            const auto bucketFirst = static_cast<std::size_t>(i * times.size() / 10);
            const auto bucketEnd = static_cast<std::size_t>((i + 1) * times.size() / 10);
            // ASSERT stops comparing later buckets once one count is off.
            ASSERT_EQ(buckets[i].count, static_cast<std::int64_t>(bucketEnd - bucketFirst)) << "bucket " << i;
            const auto [low, high] = std::minmax_element(values.begin() + bucketFirst, values.begin() + bucketEnd);
            EXPECT_EQ(buckets[i].min, *low);
            EXPECT_EQ(buckets[i].max, *high);
            counted += buckets[i].count;
        }
        // The loop only visits the buckets returned, so this total catches a reduction that
        // returned too few.
        EXPECT_EQ(counted, static_cast<std::int64_t>(times.size()));
    }
    const auto records = AllRecords(*archive);
    ASSERT_EQ(records.size(), count);
    // Added out of time order, the records still come back sorted by time.
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                               [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; }));
    EXPECT_EQ(records.back().values, byTime.rbegin()->second->values);
}

TEST_P(ArchiveSuite, RecordsWithoutATimeBelongToTheWholeMissionOnlyAndComeLast) {
    auto archive = Fresh();
    ASSERT_NE(archive, nullptr);
    // The untimed frame is added first, so its place at the end comes from the archive's ordering,
    // not from the order of adding.
    AddFramesOk(*archive, {TelemetryArchiveFrame(1, kNoArchiveTime, "QK3WN"), TelemetryArchiveFrame(2, kStart, "QK3WN")});
    const auto whole = AllRecords(*archive);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].timeMs, kStart);
    EXPECT_EQ(whole[1].timeMs, kNoArchiveTime);
    // A bounded range leaves out the record without a time.
    EXPECT_EQ(AllRecords(*archive, {kStart - kMinute, kStart + kMinute}).size(), 1u);
    // A time that comes later for the frame gives its record that time.
    AddFramesOk(*archive, {TelemetryArchiveFrame(1, kStart - kMinute, "N0CALL")});
    const auto timed = AllRecords(*archive, {kStart - kMinute, kStart + kMinute});
    ASSERT_EQ(timed.size(), 2u);
    // Frame 1's record now sorts first, since its new time is before kStart.
    EXPECT_EQ(timed[0].timeMs, kStart - kMinute);
}

TEST_P(ArchiveSuite, PassesSplitWhereAGapExceedsThePassGap) {
    auto archive = Fresh();
    ASSERT_NE(archive, nullptr);
    // Three passes: 0-5 min (QK3WN), 30-32 min (both), 120 min (N0CALL).
    std::vector<ArchiveFrame> frames;
    std::uint32_t serial = 1;
    // Serials 1 to 3 at minutes 0, 1 and 5; later frames take serials 4 to 6.
    for (const std::int64_t minute : {0, 1, 5}) frames.push_back(TelemetryArchiveFrame(serial++, kStart + minute * kMinute, "QK3WN"));
    frames.push_back(TelemetryArchiveFrame(serial++, kStart + 30 * kMinute, "QK3WN"));
    frames.push_back(TelemetryArchiveFrame(serial++, kStart + 32 * kMinute, "N0CALL"));
    frames.push_back(TelemetryArchiveFrame(serial++, kStart + 120 * kMinute, "N0CALL"));
    AddFramesOk(*archive, frames);

    struct Case {
        std::int64_t gapMinutes;
        std::vector<std::int64_t> recordsPerPass;
    };
    // Gaps between the frames are 1, 4, 25, 2 and 88 minutes, and a pass splits at a gap longer
    // than the setting. A 10-minute setting splits at 25 and 88, giving 3, 2, 1. A 3-minute
    // setting also splits at 4, giving 2, 1, 2, 1. A 60-minute setting splits only at 88, giving
    // 5, 1, and 1000 minutes splits nowhere.
    for (const Case& c : {Case{10, {3, 2, 1}}, Case{3, {2, 1, 2, 1}}, Case{60, {5, 1}}, Case{1000, {6}}}) {
        SCOPED_TRACE(c.gapMinutes);
        std::vector<PassSummary> passes;
        ASSERT_TRUE(ListPasses(*archive, {}, c.gapMinutes * kMinute, passes).Ok());
        std::vector<std::int64_t> counts;
        for (const PassSummary& pass : passes) counts.push_back(pass.records);
        EXPECT_EQ(counts, c.recordsPerPass);
    }
    std::vector<PassSummary> passes;
    // Three passes here mean the default gap keeps the 4-minute gap inside a pass but splits at
    // the 25-minute one.
    ASSERT_TRUE(ListPasses(*archive, {}, kDefaultPassGapMs, passes).Ok());
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[1].startMs, kStart + 30 * kMinute);
    EXPECT_EQ(passes[1].endMs, kStart + 32 * kMinute);
    // A pass lists each station once in sorted order, not in the order first heard.
    EXPECT_EQ(passes[1].stations, (std::vector<std::string>{"N0CALL", "QK3WN"}));
    EXPECT_EQ(passes[2].stations, (std::vector<std::string>{"N0CALL"}));
}

TEST_P(ArchiveSuite, PassesTellWhereTheirFramesCameFromAndTheirFramesReadBackInTimeOrder) {
    auto archive = Fresh();
    ASSERT_NE(archive, nullptr);
    // Pass one: a capture's frame, an export's frame that a capture heard
    // later too, a live link's frame and another station's frame; pass two
    // an hour later; a frame without a time.
    ArchiveFrame fromCapture = TelemetryArchiveFrame(1, kStart + 2 * kMinute, "QK3WN");
    fromCapture.receptions[0].originName = "a.kss";
    // The earliest frame: heard in the capture at one minute, and through a network export at
    // kStart.
    ArchiveFrame fromExport = TelemetryArchiveFrame(2, kStart + kMinute, "QK3WN");
    fromExport.receptions[0].originName = "a.kss";
    fromExport.receptions.push_back({kStart, "N0CALL", ReceptionOrigin::NetworkExport, "obs.json"});
    ArchiveFrame fromLink = TelemetryArchiveFrame(3, kStart + 3 * kMinute, "QK3WN");
    // Replaces the frame's only reception with one from a live link.
    fromLink.receptions[0] = {kStart + 3 * kMinute, "QK3WN", ReceptionOrigin::LiveLink, "127.0.0.1:8001"};
    // Raw bytes with no values set; the reads below expect it to be neither telemetry nor decoded.
    ArchiveFrame other;
    other.bytes = {0x82, 0xA0, 0x40, 0x40, 0x40, 0x40, 0x60, 0x88, 0x98, 0x62, 0x82, 0x84, 0x86, 0x61, 0x03, 0xF0, 0x41};
    other.receptions.push_back({kStart + 90000, "QK3WN", ReceptionOrigin::CaptureFile, "a.kss"});
    // An hour later, so it forms a pass of its own.
    const ArchiveFrame later = TelemetryArchiveFrame(4, kStart + 60 * kMinute, "QH2BNR");
    const ArchiveFrame untimed = TelemetryArchiveFrame(5, kNoArchiveTime, "QK3WN");
    AddFramesOk(*archive, {fromCapture, fromExport, fromLink, other, later, untimed});

    std::vector<PassSummary> passes;
    ASSERT_TRUE(ListPasses(*archive, {}, kDefaultPassGapMs, passes).Ok());
    ASSERT_EQ(passes.size(), 2u);
    // Three records: the other frame is a frame but not a record, and the untimed frame belongs to
    // no pass.
    EXPECT_EQ(passes[0].records, 3);
    // Each origin once; the other frame's capture reception shares a name with the capture
    // frame's.
    EXPECT_EQ(passes[0].origins, (std::vector<PassOrigin>{{ReceptionOrigin::CaptureFile, "a.kss"},
                                                          {ReceptionOrigin::NetworkExport, "obs.json"},
                                                          {ReceptionOrigin::LiveLink, "127.0.0.1:8001"}}));
    // The later frame keeps the origin name TelemetryArchiveFrame gives it.
    EXPECT_EQ(passes[1].origins, (std::vector<PassOrigin>{{ReceptionOrigin::CaptureFile, "test.kss"}}));

    // Many other frames added between a pass's records change nothing.
    std::vector<ArchiveFrame> between;
    // Twenty copies of the other frame, each with a different last byte so each is a new frame,
    // all half a minute after the live-link frame.
    for (std::uint8_t i = 0; i < 20; ++i) {
        ArchiveFrame next = other;
        next.bytes.push_back(i);
        next.receptions[0].timeMs = kStart + 3 * kMinute + 30000;
        between.push_back(next);
    }
    // A record at four minutes, from the same capture file, which lengthens the first pass.
    between.push_back(TelemetryArchiveFrame(6, kStart + 4 * kMinute, "QK3WN"));
    between.back().receptions[0].originName = "a.kss";
    AddFramesOk(*archive, between);
    // Bounded to the first pass only; the pass an hour later lies outside.
    ASSERT_TRUE(ListPasses(*archive, {kStart, kStart + 10 * kMinute}, kDefaultPassGapMs, passes).Ok());
    ASSERT_EQ(passes.size(), 1u);
    // Four records: the frame at four minutes joins, and the twenty other frames add no records.
    EXPECT_EQ(passes[0].records, 4);
    EXPECT_EQ(passes[0].stations, (std::vector<std::string>{"N0CALL", "QK3WN"}));
    // No new origin, since every added reception names the same capture file.
    EXPECT_EQ(passes[0].origins.size(), 3u);

    PassSummary found;
    // A time inside the first pass finds the whole pass, from kStart to four minutes.
    ASSERT_TRUE(FindPassAt(*archive, kStart + 2 * kMinute, kDefaultPassGapMs, found).Ok());
    EXPECT_EQ(found.startMs, kStart);
    EXPECT_EQ(found.endMs, kStart + 4 * kMinute);
    // A time in the gap finds no pass but still succeeds, with zero records.
    ASSERT_TRUE(FindPassAt(*archive, kStart + 30 * kMinute, kDefaultPassGapMs, found).Ok());
    EXPECT_EQ(found.records, 0);

    std::vector<ArchiveFrame> read;
    // Frames come by their earliest reception and both ends of the range count: the export frame
    // at kStart, the other frame at 90 s, the capture frame at two minutes and the live-link frame
    // at three. The copies at 3.5 minutes fall outside.
    ASSERT_TRUE(archive->ReadFrames({kStart, kStart + 3 * kMinute}, [&](const ArchiveFrame& frame) {
        read.push_back(frame);
        return true;
    }).Ok());
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].bytes, fromExport.bytes);
    ASSERT_EQ(read[0].receptions.size(), 2u);
    // Within a frame, receptions come in time order, so the export reception at kStart comes
    // before the capture one.
    EXPECT_EQ(read[0].receptions[0].station, "N0CALL");
    EXPECT_EQ(read[0].receptions[0].timeMs, kStart);
    EXPECT_EQ(read[0].receptions[0].origin, ReceptionOrigin::NetworkExport);
    EXPECT_EQ(read[0].receptions[1].originName, "a.kss");
    EXPECT_EQ(read[1].bytes, other.bytes);
    EXPECT_FALSE(read[1].telemetry);
    EXPECT_FALSE(read[1].decoded);
    EXPECT_EQ(read[2].bytes, fromCapture.bytes);
    EXPECT_TRUE(read[2].telemetry);
    EXPECT_TRUE(read[2].decoded);
    EXPECT_EQ(read[3].receptions[0].originName, "127.0.0.1:8001");

    int visited = 0;
    // Reading stops when the visitor returns false and still reports success: the second call
    // returns false and no third is made.
    ASSERT_TRUE(archive->ReadFrames({}, [&](const ArchiveFrame&) { return ++visited < 2; }).Ok());
    EXPECT_EQ(visited, 2);

    // Read into a load, each record is named as a load of its input names it.
    TelemetryWorkspace workspace;
    // Frames go into the workspace through a capture load, with the archive reader feeding its
    // dispatcher.
    CaptureLoad load(workspace, "");
    ArchivedFrameReader reader(*archive);
    // Two ranges: the first three minutes of the first pass, and a window around the frame an hour
    // later.
    const std::vector<TimeRange> ranges{{kStart, kStart + 3 * kMinute}, {kStart + 50 * kMinute, kStart + 70 * kMinute}};
    ArchiveResult result;
    load.ReadFrom("pass", [&](FrameDispatcher& dispatcher, FileReport& file) { result = reader.Read(ranges, dispatcher, file); });
    load.Finish();
    ASSERT_TRUE(result.Ok()) << result.error;
    // Four records: the export, capture and live-link frames, and the frame an hour later. The
    // frame at four minutes lies outside both ranges.
    ASSERT_EQ(workspace.Store.RecordCount(), 4);
    // kStart formatted to the second.
    EXPECT_EQ(workspace.Store.At(1).Timestamp, "2026-04-21 10:30:00");
    // Heard by two stations, the export frame's record is named by both.
    EXPECT_EQ(workspace.Store.At(1).Source, "N0CALL; QK3WN");
    EXPECT_EQ(workspace.Store.At(1).Stations, 2);
    EXPECT_EQ(workspace.Store.At(1).Values, fromExport.values);
    // A record heard once is named by its origin and counts no stations.
    EXPECT_EQ(workspace.Store.At(2).Source, "a.kss");
    EXPECT_EQ(workspace.Store.At(2).Stations, 0);
    EXPECT_EQ(workspace.Store.At(3).Source, "127.0.0.1:8001");
    EXPECT_EQ(workspace.Store.At(4).Timestamp, "2026-04-21 11:30:00");
    // One time per record loaded, in load order.
    EXPECT_EQ(reader.RecordTimes(), (std::vector<std::int64_t>{kStart, kStart + 2 * kMinute, kStart + 3 * kMinute,
                                                               kStart + 60 * kMinute}));
    // Five frames read: the four records' frames plus the other frame in the first range.
    EXPECT_EQ(load.Report().Files().at(0).frames, 5);
    EXPECT_EQ(load.Report().Records(), 4);
}

// Fails every add after the first `goodAdds`: a network that drops mid-sync.
class FailingArchive : public MissionArchive {
public:
    FailingArchive(MissionArchive& inner, int goodAdds) : inner_(inner), goodAdds_(goodAdds) {}
    std::string Name() const override { return inner_.Name(); }
    ArchiveResult Add(std::span<const ArchiveFrame> frames, AddCounts& counts) override {
        // Post-decrement spends the allowance: with 2, the first call sees 2 and the second 1, so
        // both pass; the third sees 0 and fails without reaching the inner archive.
        if (goodAdds_-- <= 0) return ArchiveResult::Failed("connection lost");
        return inner_.Add(frames, counts);
    }
    void StopWaiting() override { inner_.StopWaiting(); }
    ArchiveResult Forget(const std::string& s, TimeRange r, ForgetCounts& c) override { return inner_.Forget(s, r, c); }
    ArchiveResult ScanChannel(std::size_t c, TimeRange r, const ChannelChunk& k) override { return inner_.ScanChannel(c, r, k); }
    ArchiveResult ScanRecordTimes(TimeRange r, const ChannelChunk& k) override { return inner_.ScanRecordTimes(r, k); }
    ArchiveResult ScanRecordStations(TimeRange r, const RecordStation& v) override { return inner_.ScanRecordStations(r, v); }
    ArchiveResult ReadRecords(TimeRange r, const std::function<bool(const ArchivedRecord&)>& v) override {
        return inner_.ReadRecords(r, v);
    }
    ArchiveResult ReadFrames(TimeRange r, const RangeFrame& v) override { return inner_.ReadFrames(r, v); }
    ArchiveResult ReadFramesAfter(std::int64_t& c, std::size_t l, const SyncedFrame& v) override {
        return inner_.ReadFramesAfter(c, l, v);
    }
    ArchiveResult ArchiveId(std::string& id) override { return inner_.ArchiveId(id); }
    ArchiveResult HighestPosition(std::int64_t& p) override { return inner_.HighestPosition(p); }
    ArchiveResult SyncCursor(const SyncPeer& p, std::int64_t& c, bool& r) override { return inner_.SyncCursor(p, c, r); }
    ArchiveResult SetSyncCursor(const SyncPeer& p, std::int64_t c) override { return inner_.SetSyncCursor(p, c); }

private:
    MissionArchive& inner_;
    int goodAdds_;
};

TEST_P(ArchiveSuite, SyncCopiesWhatTheOtherLacksGoesOnAfterACutAndAddsNothingTwice) {
    // The station side is SQLite for every run; only the team side varies with the back end.
    auto station = OpenFreshArchive("sqlite", folder_);
    auto team = Fresh();
    ASSERT_NE(station, nullptr);
    ASSERT_NE(team, nullptr);
    std::vector<ArchiveFrame> frames;
    for (std::uint32_t i = 0; i < 50; ++i) frames.push_back(TelemetryArchiveFrame(i, kStart + i * 1000, "QK3WN"));
    AddFramesOk(*station, frames);
    // The team has one of them already, heard by another station.
    AddFramesOk(*team, {TelemetryArchiveFrame(7, kStart + 7 * 1000 - 500, "N0CALL")});

    // Cut after two batches of 10: the next sync goes on from there.
    FailingArchive cut(*team, 2);
    AddCounts counts;
    const SyncPeer toTeam{"team-id", "to", "team"};
    SyncRestart restart = SyncRestart::None;
    // The station serves as the frames' source and as the keeper of the sync cursor.
    EXPECT_FALSE(CopyNewFrames(*station, cut, *station, toTeam, counts, restart, 10).Ok());
    // Frames 0 to 19 are in the team, frame 7 having been there already.
    EXPECT_EQ(AllRecords(*team).size(), 20u);
    // The same counts object spans both calls. The first batches gave 19 new frames and 1 known;
    // the rest gave 30 new. The totals, 49 new, 1 known and 50 receptions, show the resumed sync
    // did not resend the first 20.
    ASSERT_TRUE(CopyNewFrames(*station, *team, *station, toTeam, counts, restart, 10).Ok());
    EXPECT_EQ(counts.newFrames, 49);
    EXPECT_EQ(counts.knownFrames, 1);
    EXPECT_EQ(counts.newReceptions, 50);

    AddCounts again;
    // The cursor is past every frame, so nothing is read or added.
    ASSERT_TRUE(CopyNewFrames(*station, *team, *station, toTeam, again, restart, 10).Ok());
    ExpectAddCounts(again, 0, 0, 0, 0);

    // Back the other way: the station learns of the team's reception only.
    AddCounts back;
    // A peer with "from" in place of "to": all team frames are known to the station, and only the
    // team's earlier reception of frame 7 is new.
    ASSERT_TRUE(CopyNewFrames(*team, *station, *station, {"team-id", "from", "team"}, back, restart, 10).Ok());
    EXPECT_EQ(back.newFrames, 0);
    EXPECT_EQ(back.newReceptions, 1);
    const auto stationRecords = AllRecords(*station);
    const auto teamRecords = AllRecords(*team);
    ASSERT_EQ(stationRecords.size(), teamRecords.size());
    for (std::size_t i = 0; i < teamRecords.size(); ++i) {
        EXPECT_EQ(stationRecords[i].timeMs, teamRecords[i].timeMs);
        EXPECT_EQ(stationRecords[i].values, teamRecords[i].values);
        EXPECT_EQ(stationRecords[i].stationCount, teamRecords[i].stationCount);
    }
    // In both archives, frame 7's record has two stations and takes the earlier time.
    EXPECT_EQ(teamRecords[7].stationCount, 2);
    EXPECT_EQ(teamRecords[7].timeMs, kStart + 7 * 1000 - 500);
}

// Passes of thousands of receptions, each station with a long name, come
// whole however the back end reads them (a server in batches): every
// record, and every station of a pass once, also one that received only
// the pass's last record.
TEST_P(ArchiveSuite, PassesOfManyReceptionsWithLongNamesComeWhole) {
    auto archive = Fresh();
    ASSERT_NE(archive, nullptr);
    constexpr std::uint32_t kPasses = 3;
    constexpr std::uint32_t kRecordsAPass = 1500;
    // Each name is 4000 characters, unique to its pass and station.
    const auto name = [](char pass, char station) { return std::string("QA") + pass + station + std::string(3996, 'x'); };
    std::vector<ArchiveFrame> frames;
    for (std::uint32_t pass = 0; pass < kPasses; ++pass) {
        const char passLetter = static_cast<char>('A' + pass);
        for (std::uint32_t i = 0; i < kRecordsAPass; ++i) {
            // Passes start 100 minutes apart, and records within one are a second apart.
            const std::int64_t time = kStart + pass * 100 * kMinute + i * 1000;
            ArchiveFrame frame = TelemetryArchiveFrame(pass * kRecordsAPass + i, time, name(passLetter, '1'));
            // A second station hears each record one millisecond later.
            frame.receptions.push_back({time + 1, name(passLetter, '2'), ReceptionOrigin::CaptureFile, "test.kss"});
            // A third station hears only each pass's last record.
            if (i + 1 == kRecordsAPass) {
                frame.receptions.push_back({time + 2, name(passLetter, '3'), ReceptionOrigin::LiveLink, "127.0.0.1:8001"});
            }
            frames.push_back(std::move(frame));
        }
    }
    // 4500 new frames and records; receptions are two per record plus one per pass: 3 × 3001 =
    // 9003.
    ExpectAddCounts(AddFramesOk(*archive, frames), kPasses * kRecordsAPass, 0, kPasses * (2 * kRecordsAPass + 1),
                 kPasses * kRecordsAPass);
    std::vector<PassSummary> passes;
    ASSERT_TRUE(ListPasses(*archive, {}, kDefaultPassGapMs, passes).Ok());
    ASSERT_EQ(passes.size(), kPasses);
    for (std::uint32_t pass = 0; pass < kPasses; ++pass) {
        const char passLetter = static_cast<char>('A' + pass);
        EXPECT_EQ(passes[pass].records, kRecordsAPass);
        // Each of the three stations once, the last-record-only one included.
        EXPECT_EQ(passes[pass].stations,
                  (std::vector<std::string>{name(passLetter, '1'), name(passLetter, '2'), name(passLetter, '3')}));
        EXPECT_EQ(passes[pass].origins, (std::vector<PassOrigin>{{ReceptionOrigin::CaptureFile, "test.kss"},
                                                                 {ReceptionOrigin::LiveLink, "127.0.0.1:8001"}}));
    }
}

TEST_P(ArchiveSuite, OtherFramesAreKeptWithoutARecord) {
    auto archive = Fresh();
    ASSERT_NE(archive, nullptr);
    ArchiveFrame other = TelemetryArchiveFrame(1, kStart, "QK3WN");
    // Longer bytes and both flags cleared make it a different frame, stored without a record.
    other.bytes.resize(40);
    other.telemetry = false;
    other.decoded = false;
    // One new frame, the duplicate known, one reception, and no record.
    ExpectAddCounts(AddFramesOk(*archive, {other, other}), 1, 1, 1, 0);
    EXPECT_TRUE(AllRecords(*archive).empty());
    // It travels in a sync all the same.
    std::int64_t cursor = 0;
    std::vector<ArchiveFrame> synced;
    // A cursor of 0 reads from the start; 10 is the most frames one call returns.
    ASSERT_TRUE(archive->ReadFramesAfter(cursor, 10, [&](const ArchiveFrame& f) { synced.push_back(f); }).Ok());
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0].bytes, other.bytes);
    EXPECT_FALSE(synced[0].decoded);
}

// A chart over the archive: a range with more records than columns comes as
// one min/max bucket a column, one with fewer as the records themselves
// (every channel, the stations); "last pass" and "since launch" find their
// times; a cancelled fetch says so.
TEST_P(ArchiveSuite, ChartLevelsAreEnvelopesOrRecordsByTheirCount) {
    auto archive = Fresh();
    ASSERT_NE(archive, nullptr);
    // Two passes: 1500 records a second apart, then 30 minutes later 200 more.
    std::vector<ArchiveFrame> frames;
    for (std::uint32_t i = 0; i < 1700; ++i) {
        // Frames 0 to 1499 a second apart from kStart; frames 1500 on another 30 minutes later.
        const std::int64_t time = kStart + i * 1000 + (i >= 1500 ? 30 * kMinute : 0);
        frames.push_back(TelemetryArchiveFrame(i + 1, time, "QK3WN"));
    }
    AddFramesOk(*archive, frames);
    // A cancel check that never cancels.
    const auto never = [] { return false; };
    const std::int64_t now = kStart + 24 * 60 * kMinute;

    ArchiveChartLevel level;
    // Channel 5 in its first slot (minima[0] follows values[5]), since launch, over 100 columns.
    const ArchiveChartQuery whole{{5, 0}, {ArchiveChartRange::Kind::SinceLaunch, 0, 0}, std::nullopt, 100};
    ASSERT_TRUE(FetchArchiveChartLevel(*archive, whole, now, never, level).Ok());
    // Since launch runs from the first record's time to the last one's.
    EXPECT_EQ(level.range.fromMs, kStart);
    EXPECT_EQ(level.range.toMs, frames.back().receptions[0].timeMs);
    // 1700 records over 100 columns make an envelope.
    ASSERT_TRUE(level.envelope);
    EXPECT_EQ(level.recordCount, 1700);
    std::int64_t counted = 0;
    for (const ArchiveChartBucket& bucket : level.buckets) {
        double least = std::numeric_limits<double>::infinity();
        double greatest = -least;
        std::int64_t inBucket = 0;
        for (const ArchiveFrame& frame : frames) {
            const std::int64_t time = frame.receptions[0].timeMs;
            // Both bucket bounds are inclusive.
            if (time < bucket.firstMs || time > bucket.lastMs) continue;
            least = std::min(least, frame.values[5]);
            greatest = std::max(greatest, frame.values[5]);
            ++inBucket;
        }
        ASSERT_EQ(bucket.count, inBucket);
        EXPECT_EQ(bucket.minima[0], least);
        EXPECT_EQ(bucket.maxima[0], greatest);
        counted += bucket.count;
    }
    EXPECT_EQ(counted, 1700);

    ArchiveChartQuery lastPass = whole;
    lastPass.range.kind = ArchiveChartRange::Kind::LastPass;
    // The last pass is the 200 records after the 30-minute gap, fewer than 1000 columns, so they
    // come as records.
    lastPass.columns = 1000;
    ASSERT_TRUE(FetchArchiveChartLevel(*archive, lastPass, now, never, level).Ok());
    ASSERT_FALSE(level.envelope);
    ASSERT_EQ(level.records.size(), 200U);
    for (std::size_t i = 0; i < level.records.size(); ++i) {
        const ArchiveFrame& frame = frames[1500 + i];
        EXPECT_EQ(level.records[i].timeMs, frame.receptions[0].timeMs);
        EXPECT_EQ(level.records[i].values, frame.values);
        EXPECT_EQ(level.records[i].stations, "QK3WN");
    }

    ArchiveChartQuery part = whole;
    // Seconds 10 to 19 inclusive: 10 records, fewer than the columns, so records again.
    part.part = TimeRange{kStart + 10 * 1000, kStart + 19 * 1000};
    ASSERT_TRUE(FetchArchiveChartLevel(*archive, part, now, never, level).Ok());
    EXPECT_FALSE(level.envelope);
    EXPECT_EQ(level.records.size(), 10U);

    ArchiveChartQuery lastDay = whole;
    lastDay.range.kind = ArchiveChartRange::Kind::Last24Hours;
    // Three days after kStart the last day holds no records.
    ASSERT_TRUE(FetchArchiveChartLevel(*archive, lastDay, now + 48 * 60 * kMinute, never, level).Ok());
    EXPECT_EQ(level.recordCount, 0);

    // A cancel check that answers true at once.
    const ArchiveResult cancelled = FetchArchiveChartLevel(*archive, whole, now, [] { return true; }, level);
    EXPECT_EQ(cancelled.error, kArchiveChartCancelled);
}

// The chart source asks for what it lacks once, draws what it has meanwhile,
// and puts a finer level in place of the overview's buckets it covers.
TEST(ArchiveChartSourceTest, AsksOnceDrawsWhatItHasAndSplicesTheFinerLevel) {
    std::vector<ArchiveChartQuery> asked;
    // Every query the source needs goes to this callback, recorded to count asks.
    ArchiveChartSource source([&](const ArchiveChartQuery& query) { asked.push_back(query); });
    const ArchiveChartRange range{ArchiveChartRange::Kind::Last7Days, 0, 0};
    source.Choose(range);
    ChartSeriesRequest request{{6}, ChartAxisMode::Time, std::nullopt, std::nullopt, 100};
    // The first call has nothing to draw yet; it asks, and the second call does not ask again.
    EXPECT_TRUE(source.Series(request).keys.empty());
    source.Series(request);
    ASSERT_EQ(asked.size(), 1U);
    // The first ask has no part, so it is the overview.
    EXPECT_FALSE(asked[0].part.has_value());

    // Buckets of 10 s, 10 records each; a gap of an hour after the third.
    auto overview = std::make_shared<ArchiveChartLevel>();
    overview->query = asked[0];
    overview->envelope = true;
    overview->range = {kStart, kStart + 3600 * 1000 + 40 * 1000};
    // Buckets start at 0, 10, 20, 3620 and 3630 seconds and span 9 seconds each, with minimum 1
    // plus the start and maximum 2 plus it.
    for (const std::int64_t first : {0, 10, 20, 3620, 3630}) {
        overview->buckets.push_back({kStart + first * 1000, kStart + (first + 9) * 1000, 10, {1.0 + static_cast<double>(first)}, {2.0 + static_cast<double>(first)}});
    }
    overview->recordCount = 50;
    ASSERT_TRUE(source.Take(overview));
    ChartSeries series = source.Series(request);
    // Two points a bucket and a break in the gap.
    EXPECT_EQ(series.keys.size(), 11U);
    EXPECT_EQ(series.breaks, 1);
    // The first bucket's minimum, then its maximum.
    EXPECT_EQ(series.values[0][0], 1.0);
    EXPECT_EQ(series.values[0][1], 2.0);
    const auto envelope = source.Envelope(series.records[0]);
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->heading[1], "10 records");
    // A bucket point stands for no single record.
    EXPECT_EQ(source.Record(series.records[0]), nullptr);
    EXPECT_EQ(asked.size(), 1U);

    // Zoomed into the second bucket: a finer level is asked for, the buckets shown meanwhile.
    request.xRange = ChartRange{(kStart + 10000) / 1000.0, (kStart + 19000) / 1000.0};
    series = source.Series(request);
    // Until the finer level comes, the overview buckets are still drawn.
    EXPECT_EQ(series.keys.size(), 11U);
    ASSERT_EQ(asked.size(), 2U);
    ASSERT_TRUE(asked[1].part.has_value());
    // The view and about its width either side, to pan into.
    EXPECT_LE(asked[1].part->fromMs, kStart + 1000);
    EXPECT_GE(asked[1].part->toMs, kStart + 28000);
    EXPECT_GE(asked[1].columns, 250);

    auto detail = std::make_shared<ArchiveChartLevel>();
    detail->query = asked[1];
    detail->range = *asked[1].part;
    // Thirty records at each second plus 250 ms, with channel 6 holding the second.
    for (std::int64_t second = 0; second < 30; ++second) {
        ArchivedRecord record;
        record.timeMs = kStart + second * 1000 + 250;
        record.values[6] = static_cast<double>(second);
        record.stations = "QK3WN";
        detail->records.push_back(record);
    }
    ASSERT_TRUE(source.Take(detail));
    series = source.Series(request);
    // The 30 records, then the buckets after the gap.
    ASSERT_EQ(series.keys.size(), 30U + 1 + 4);
    // Key 12 is the record at 12.25 s.
    EXPECT_EQ(series.keys[12], (kStart + 12250) / 1000.0);
    const TelemetryRecord* record = source.Record(series.records[12]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Values[6], 12.0);
    EXPECT_EQ(source.RecordTimeMs(series.records[12]), kStart + 12250);
    EXPECT_EQ(source.RecordHeading(series.records[12]),
              (std::vector<std::string>{"2026-04-21 10:30:12.250 UTC", "Stations: QK3WN"}));
    // Having the finer level, the source asks for nothing more.
    EXPECT_EQ(asked.size(), 2U);
}

TEST(RecordBlockTest, FrameIdsReadBackAsWrittenAndADamagedListIsTold) {
    // An empty list, a run of consecutive ids, and a mix that falls, jumps far and includes the
    // largest int64 and zero.
    const std::vector<std::vector<std::int64_t>> cases{
        {},
        {1, 2, 3, 4, 5},
        {1000000, 999999, 5, 1LL << 40, 7, std::numeric_limits<std::int64_t>::max(), 0},
    };
    for (const auto& ids : cases) {
        // Pre-filled, so the check also shows that decoding replaces the list rather than
        // appending to it.
        std::vector<std::int64_t> read{42};
        ASSERT_TRUE(RecordBlock::DecodeFrameIds(RecordBlock::EncodeFrameIds(ids), read));
        EXPECT_EQ(read, ids);
    }
    // Frames that follow each other take a byte each.
    EXPECT_EQ(RecordBlock::EncodeFrameIds(cases[1]).size(), 5u);
    std::vector<std::int64_t> read;
    // Both byte lists must be refused.
    EXPECT_FALSE(RecordBlock::DecodeFrameIds(std::vector<std::uint8_t>{0x05, 0x80}, read));
    EXPECT_FALSE(RecordBlock::DecodeFrameIds(std::vector<std::uint8_t>(11, 0xFF), read));
}

// gtest names each instance after its back end, so back-end names must be valid test-name
// characters.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveSuite, ::testing::ValuesIn(ArchiveBackends()),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
}  // namespace pelorin::test
