#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/MissionArchive.h"

namespace pelorin {

// What became of the frames of one upload once their transaction ended:
// the archive's result and, where it committed, which frames were new.
struct CommittedUpload {
    ArchiveResult result;
    std::vector<bool> newFrames;
};

// Adds the frames of every upload to the archive on one thread of its own,
// grouping the uploads that arrive while a commit is under way into the next
// transaction: a server under load commits once for many stations, and each
// upload is answered only after the transaction that holds it committed.
// An archive that fails is opened again for the next group, so a database
// server that was away is used again once it is back.
class CommitQueue {
public:
    using Opener = std::function<std::unique_ptr<MissionArchive>(ArchiveResult& result)>;
    // Told how long each commit took, in seconds, on the queue's thread.
    using CommitTimer = std::function<void(double seconds)>;

    explicit CommitQueue(Opener open, CommitTimer timed = {});
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    // Blocks until the frames' transaction has committed or failed. After
    // Finish, fails at once as cancelled.
    CommittedUpload Add(std::vector<ArchiveFrame> frames);

    // Commits what was handed over already, then stops; later adds fail.
    void Finish();

    // Transactions committed so far, for the server's metrics.
    std::int64_t Commits() const;

private:
    struct Waiting;

    void CommitGroups();
    void Commit(std::vector<std::shared_ptr<Waiting>>& group);

    const Opener open_;
    const CommitTimer timed_;
    std::unique_ptr<MissionArchive> archive_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::shared_ptr<Waiting>> pending_;
    bool finishing_ = false;
    std::int64_t commits_ = 0;
    std::thread committer_;
};

}  // namespace pelorin
