/*
 * Each Add parks its frames as a Waiting entry in pending_ and sleeps on that entry's own
 * condition variable; the committer thread swaps out all of pending_, adds every frame in one
 * archive call outside the lock, then under the lock gives each entry its result and its share of
 * the new-frame flags and wakes it. mutex_ guards pending_, finishing_, commits_ and each entry's
 * done and outcome; archive_ is used only by the committer thread.
 */
#include "server/CommitQueue.h"

#include <chrono>

namespace pelorin {

// Held through a shared_ptr by both the adding thread and the committer's group, so it lives until
// both are done with it.
struct CommitQueue::Waiting {
    std::vector<ArchiveFrame> frames;
    CommittedUpload outcome;
    bool done = false;
    std::condition_variable finished;
};

// committer_ is declared last, so its thread starts only after the other members are built.
CommitQueue::CommitQueue(Opener open, CommitTimer timed)
    : open_(std::move(open)), timed_(std::move(timed)), committer_([this] { CommitGroups(); }) {}

CommitQueue::~CommitQueue() { Finish(); }

CommittedUpload CommitQueue::Add(std::vector<ArchiveFrame> frames) {
    auto waiting = std::make_shared<Waiting>();
    waiting->frames = std::move(frames);
    std::unique_lock lock(mutex_);
    if (finishing_) {
        return {ArchiveResult::Failed(ArchiveFault::Cancelled, "the server is stopping; nothing was added"), {}};
    }
    pending_.push_back(waiting);
    arrived_.notify_one();
    waiting->finished.wait(lock, [&] { return waiting->done; });
    return std::move(waiting->outcome);
}

void CommitQueue::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    arrived_.notify_one();
    if (committer_.joinable()) committer_.join();
}

std::int64_t CommitQueue::Commits() const {
    std::lock_guard lock(mutex_);
    return commits_;
}

void CommitQueue::CommitGroups() {
    for (;;) {
        std::vector<std::shared_ptr<Waiting>> group;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [this] { return finishing_ || !pending_.empty(); });
            // The wait ends with nothing pending only when finishing, so uploads handed over
            // before Finish are still committed.
            if (pending_.empty()) return;
            group.swap(pending_);
        }
        Commit(group);
    }
}

void CommitQueue::Commit(std::vector<std::shared_ptr<Waiting>>& group) {
    std::vector<ArchiveFrame> frames;
    std::vector<std::size_t> sizes;
    for (const auto& waiting : group) {
        sizes.push_back(waiting->frames.size());
        frames.insert(frames.end(), std::make_move_iterator(waiting->frames.begin()),
                      std::make_move_iterator(waiting->frames.end()));
    }
    ArchiveResult result;
    if (archive_ == nullptr) archive_ = open_(result);
    std::vector<bool> newFlags;
    if (archive_ != nullptr) {
        AddCounts counts;
        counts.newFrameFlags = &newFlags;
        const auto started = std::chrono::steady_clock::now();
        result = archive_->Add(frames, counts);
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - started;
        if (result.Ok() && timed_) timed_(taken.count());
        if (result.Ok() && newFlags.size() != frames.size()) {
            result = ArchiveResult::Failed(ArchiveFault::Other, "the archive did not tell each frame's fate");
        }
        // A connection that failed may be broken: the next group opens anew.
        if (!result.Ok()) archive_.reset();
    }
    std::lock_guard lock(mutex_);
    if (result.Ok()) ++commits_;
    std::size_t at = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
        Waiting& waiting = *group[i];
        waiting.outcome.result = result;
        // Each upload takes its own run of flags: with 3 and 2 frames, flags 0 to 2 go to the
        // first and 3 to 4 to the second.
        const auto first = newFlags.begin() + static_cast<std::ptrdiff_t>(at);
        if (result.Ok()) waiting.outcome.newFrames.assign(first, first + static_cast<std::ptrdiff_t>(sizes[i]));
        at += sizes[i];
        waiting.done = true;
        waiting.finished.notify_one();
    }
}

}  // namespace pelorin
