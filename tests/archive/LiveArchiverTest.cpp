// Live archiving as the tool and the window share it: batches, a failing
// archive whose frames are kept and tried again within a bound, and an end
// that never waits for another program's lock.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

#include "archive/ArchiveQueries.h"
#include "archive/LiveArchiver.h"
#include "archive/OpenArchive.h"
#include "synth/CaptureSynth.h"
#include "support/TempFolder.h"

using namespace pelorin;

namespace {

using namespace std::chrono_literals;

// Says "disk full" for the first `fullAdds` adds, as an archive on a disk
// that fills up and is freed again does; the other calls go through.
class FullDiskArchive : public MissionArchive {
public:
    FullDiskArchive(std::unique_ptr<MissionArchive> inner, std::atomic<int>& fullAdds)
        : inner_(std::move(inner)), fullAdds_(fullAdds) {}
    std::string Name() const override { return inner_->Name(); }
    ArchiveResult Add(std::span<const ArchiveFrame> frames, AddCounts& counts) override {
        if (fullAdds_-- > 0) return ArchiveResult::Failed("mission.sqlite: cannot write: disk full");
        return inner_->Add(frames, counts);
    }
    void StopWaiting() override { inner_->StopWaiting(); }
    ArchiveResult Forget(const std::string& s, TimeRange r, ForgetCounts& c) override { return inner_->Forget(s, r, c); }
    ArchiveResult ScanChannel(std::size_t c, TimeRange r, const ChannelChunk& k) override { return inner_->ScanChannel(c, r, k); }
    ArchiveResult ScanRecordTimes(TimeRange r, const ChannelChunk& k) override { return inner_->ScanRecordTimes(r, k); }
    ArchiveResult ScanRecordStations(TimeRange r, const RecordStation& v) override {
        return inner_->ScanRecordStations(r, v);
    }
    ArchiveResult ReadRecords(TimeRange r, const std::function<bool(const ArchivedRecord&)>& v) override {
        return inner_->ReadRecords(r, v);
    }
    ArchiveResult ReadFrames(TimeRange r, const RangeFrame& v) override { return inner_->ReadFrames(r, v); }
    ArchiveResult ReadFramesAfter(std::int64_t& c, std::size_t l, const SyncedFrame& v) override {
        return inner_->ReadFramesAfter(c, l, v);
    }
    ArchiveResult ArchiveId(std::string& id) override { return inner_->ArchiveId(id); }
    ArchiveResult HighestPosition(std::int64_t& p) override { return inner_->HighestPosition(p); }
    ArchiveResult SyncCursor(const SyncPeer& p, std::int64_t& c, bool& r) override { return inner_->SyncCursor(p, c, r); }
    ArchiveResult SetSyncCursor(const SyncPeer& p, std::int64_t c) override { return inner_->SetSyncCursor(p, c); }

private:
    std::unique_ptr<MissionArchive> inner_;
    std::atomic<int>& fullAdds_;
};

// The news told so far, from the archive's thread.
class NewsLog {
public:
    LiveArchiver::NewsTeller Teller() {
        return [this](const LiveArchiveNews& news) {
            const std::lock_guard lock(mutex_);
            news_.push_back(news);
        };
    }
    std::vector<LiveArchiveNews> Told() const {
        const std::lock_guard lock(mutex_);
        return news_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LiveArchiveNews> news_;
};

// Hands the archiver telemetry frames as a live link's dispatcher does.
void Feed(LiveArchiver& archiver, int first, int count) {
    FrameBuffer buffer;
    for (int serial = first; serial < first + count; ++serial) {
        synth::Bytes bytes{0};
        const synth::Bytes frame = synth::TelemetryFrame().Byte(11, static_cast<std::uint8_t>(serial)).Byte(12, static_cast<std::uint8_t>(serial >> 8)).Build();
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        const ReceivedFrame received{bytes, bytes.size(), std::nullopt, FrameForm::Kiss};
        archiver.OnDataFrame({received, "PELOR", "2026-04-21 10:00:00", "", true, nullptr, buffer});
    }
}

std::int64_t RecordsIn(const std::string& path) {
    ArchiveResult opened;
    const auto archive = OpenMissionArchive(path, opened);
    if (archive == nullptr) return -1;
    std::int64_t records = 0;
    archive->ReadRecords({}, [&](const ArchivedRecord&) { return ++records, true; });
    return records;
}

const ArchiveCollector::Options kLive{"N0CALL", ReceptionOrigin::LiveLink, "127.0.0.1:8001", false};

// Opens the archive at `path` behind a disk that is full for `fullAdds` adds.
LiveArchiver::Opener FullDiskOpener(const std::string& path, std::atomic<int>& fullAdds) {
    return [path, &fullAdds](ArchiveResult& result) -> std::unique_ptr<MissionArchive> {
        auto inner = OpenMissionArchive(path, result);
        if (inner == nullptr) return nullptr;
        return std::make_unique<FullDiskArchive>(std::move(inner), fullAdds);
    };
}

LiveArchiver::Limits FastLimits(std::size_t heldFrames) { return {heldFrames, std::chrono::milliseconds(50)}; }

}  // namespace

// The disk is full for the first adds: told at once with the bound, the
// frames are kept and tried again, and all of them end in the archive.
TEST(LiveArchiverTest, FramesOfAFailedAddAreToldKeptAndArchivedOnceTheDiskHasRoom) {
    test::TempFolder folder;
    const std::string path = folder.File("mission.sqlite");
    std::atomic<int> fullAdds{3};
    NewsLog news;
    LiveArchiver archiver(FullDiskOpener(path, fullAdds), kLive, news.Teller(), {}, FastLimits(1000));
    Feed(archiver, 0, 10);
    // Told at once: the first failed add, not the pass's end.
    ASSERT_TRUE([&] {
        for (int wait = 0; wait < 1000 && news.Told().empty(); ++wait) std::this_thread::sleep_for(10ms);
        return !news.Told().empty();
    }());
    EXPECT_EQ(news.Told()[0].kind, LiveArchiveNews::Kind::AddFailed);
    EXPECT_EQ(LiveArchiveNewsText(news.Told()[0]),
              "mission.sqlite: cannot write: disk full; keeping up to 1000 frames in memory to retry");
    Feed(archiver, 10, 50);
    for (int wait = 0; wait < 1000 && archiver.Counts().newFrames < 60; ++wait) std::this_thread::sleep_for(10ms);
    const LiveArchiveOutcome outcome = archiver.Finish();
    EXPECT_EQ(outcome.counts.newFrames, 60);
    EXPECT_EQ(outcome.NotArchived(), 0);
    EXPECT_EQ(NotArchivedText(outcome), "");
    EXPECT_EQ(RecordsIn(path), 60);
    const auto told = news.Told();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].kind, LiveArchiveNews::Kind::AddsAgain);
}

// More frames than the bound while the archive fails: the newest are
// dropped and told, and the end counts every frame that was not archived.
TEST(LiveArchiverTest, FramesBeyondTheBoundAreDroppedToldAndCounted) {
    test::TempFolder folder;
    const std::string path = folder.File("mission.sqlite");
    std::atomic<int> fullAdds{1000000};
    NewsLog news;
    LiveArchiver archiver(FullDiskOpener(path, fullAdds), kLive, news.Teller(), {}, FastLimits(10));
    Feed(archiver, 0, 25);
    const auto dropTold = [&] {
        for (const LiveArchiveNews& told : news.Told()) {
            if (told.kind == LiveArchiveNews::Kind::FramesDropped) return true;
        }
        return false;
    };
    for (int wait = 0; wait < 1000 && !dropTold(); ++wait) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(dropTold());
    const LiveArchiveOutcome outcome = archiver.Finish();
    EXPECT_EQ(outcome.dropped, 15);
    EXPECT_EQ(outcome.heldAtEnd, 10);
    EXPECT_EQ(NotArchivedText(outcome),
              "25 frames of the pass were not archived (15 dropped, 10 held at the end): "
              "mission.sqlite: cannot write: disk full");
    EXPECT_EQ(RecordsIn(path), 0);
}

// Another program holds the archive's write lock: the end does not wait for
// it, and says how many frames the archive lacks.
TEST(LiveArchiverTest, TheEndDoesNotWaitForAnotherProgramsLock) {
    test::TempFolder folder;
    const std::string path = folder.File("mission.sqlite");
    NewsLog news;
    auto archiver = std::make_unique<LiveArchiver>(
        [&](ArchiveResult& result) { return OpenMissionArchive(path, result); }, kLive, news.Teller(),
        LiveArchiver::AddedTeller{}, FastLimits(1000));
    Feed(*archiver, 0, 3);
    for (int wait = 0; wait < 1000 && archiver->Counts().newFrames < 3; ++wait) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(archiver->Counts().newFrames, 3);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Feed(*archiver, 3, 5);
    // The archive's thread is waiting for the lock by now.
    std::this_thread::sleep_for(300ms);
    auto finished = std::async(std::launch::async, [&] { return archiver->Finish(); });
    const bool ended = finished.wait_for(10s) == std::future_status::ready;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(ended);
    const LiveArchiveOutcome outcome = finished.get();
    EXPECT_EQ(outcome.counts.newFrames, 3);
    EXPECT_EQ(outcome.heldAtEnd, 5);
    EXPECT_NE(NotArchivedText(outcome).find("5 frames of the pass were not archived"), std::string::npos);
    EXPECT_NE(outcome.failure.find("the archive is locked by another program"), std::string::npos) << outcome.failure;
    EXPECT_EQ(RecordsIn(path), 3);
}
