#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/ArchiveAccess.h"
#include "archive/ArchiveCollector.h"
#include "capture/FrameObserver.h"

namespace pelorin::ui {

// Keeps the frames of a live pass in the archive without holding up the
// pass: the dispatcher hands each frame over, and a thread of its own opens
// the archive at the first frame and adds what has come at most once a
// second, each batch one transaction. The archive is used on that thread alone.
class LiveArchiver : public FrameObserver {
public:
    // Told on the archive's thread, once, of the first failure (opening or
    // adding); the frames after it are not added.
    using FailureTeller = std::function<void(const std::string& failure)>;

    // Told on the archive's thread after each batch is committed.
    using AddedTeller = std::function<void()>;

    LiveArchiver(ArchiveAccess access, ArchiveCollector::Options options, FailureTeller tellFailure,
                 AddedTeller tellAdded = {});
    // Adds the frames still held, then closes the archive.
    ~LiveArchiver() override;
    LiveArchiver(const LiveArchiver&) = delete;
    LiveArchiver& operator=(const LiveArchiver&) = delete;

    bool WantsOtherStations() const override { return options_.keepOtherStations; }
    void OnDataFrame(const ObservedFrame& observed) override;

    // What the batches added so far came to.
    AddCounts Counts() const;

private:
    void Work(const ArchiveAccess& access);
    // The frames held, once there are some or the pass ends; none at the end.
    std::vector<ArchiveFrame> NextBatch();
    void Fail(const std::string& failure);

    const ArchiveCollector::Options options_;
    const FailureTeller tellFailure_;
    const AddedTeller tellAdded_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ArchiveFrame> pending_;
    AddCounts counts_;
    bool ending_ = false;
    bool failed_ = false;
    std::thread worker_;
};

}  // namespace pelorin::ui
