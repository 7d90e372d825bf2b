#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/ArchiveCollector.h"
#include "archive/LiveArchiveNews.h"
#include "archive/MissionArchive.h"
#include "capture/FrameObserver.h"

namespace pelorin {

// How much live archiving holds, and how often it commits.
struct LiveArchiveLimits {
    // Frames held in memory while the archive fails (about 1 kB each).
    std::size_t heldFrames = 50000;
    // A pass brings a frame every few seconds at most, a burst hundreds
    // a second: one transaction a second keeps a server archive's load
    // low and loses at most a second to a kill.
    std::chrono::milliseconds commitInterval{1000};
};

// Keeps the frames of a live pass in the archive without holding up the
// pass, for the tool and the window alike: the dispatcher hands each frame
// over, and a thread of its own adds what has come at most once a second,
// each batch one transaction. An add that fails keeps its frames in memory,
// within a bound, and the next batch tries them again; the archive is
// opened anew for it. The archive is used on that thread alone.
class LiveArchiver : public FrameObserver {
public:
    // Opens the archive; null with the reason where it cannot.
    using Opener = std::function<std::unique_ptr<MissionArchive>(ArchiveResult& result)>;
    // Told on the archive's thread, as it happens.
    using NewsTeller = std::function<void(const LiveArchiveNews& news)>;
    // Told on the archive's thread after each batch is committed.
    using AddedTeller = std::function<void()>;

    using Limits = LiveArchiveLimits;

    // The archive is opened at the first frame: a pass that brings none
    // makes no archive, and a failure is told after the link's own news.
    LiveArchiver(Opener open, ArchiveCollector::Options options, NewsTeller tellNews, AddedTeller tellAdded = {},
                 Limits limits = {});
    // Finishes, where Finish was not called.
    ~LiveArchiver() override;
    LiveArchiver(const LiveArchiver&) = delete;
    LiveArchiver& operator=(const LiveArchiver&) = delete;

    bool WantsOtherStations() const override { return options_.keepOtherStations; }
    void OnDataFrame(const ObservedFrame& observed) override;

    // What the batches added so far came to.
    AddCounts Counts() const;

    // Ends archiving soon, also while another program holds the archive's
    // lock: a wait for it gives up at once, and what is held is tried once
    // more without waiting. Frames that come after are not archived.
    LiveArchiveOutcome Finish();

private:
    void Work();
    // Waits for frames, the next try of held ones, or the end; moves what
    // came to `held`. False at the end with nothing held.
    bool TakeArrived(std::vector<ArchiveFrame>& held, bool& ending);
    ArchiveResult TryAdd(std::unique_ptr<MissionArchive>& archive, const std::vector<ArchiveFrame>& held,
                         AddCounts& added);
    void UseArchive(MissionArchive* archive);

    const Opener open_;
    const ArchiveCollector::Options options_;
    const NewsTeller tellNews_;
    const AddedTeller tellAdded_;
    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ArchiveFrame> pending_;
    // The archive the worker uses, for StopWaiting; null while none is open.
    MissionArchive* current_ = nullptr;
    // Frames received and not archived yet: pending and held.
    std::size_t unarchived_ = 0;
    AddCounts counts_;
    std::int64_t dropped_ = 0;
    std::int64_t droppedTold_ = 0;
    std::int64_t lateFrames_ = 0;
    std::int64_t heldAtEnd_ = 0;
    std::string failure_;
    bool ending_ = false;
    bool finished_ = false;
    std::thread worker_;
};

}  // namespace pelorin
