/*
 * Archives a live pass's frames on a worker thread, so the receiving thread never waits on the
 * archive. OnDataFrame queues frames under the mutex. The worker takes them as one batch and adds
 * it; on a failure it keeps the batch, reopens the archive on the next try, and tells the news
 * once per run of failures. Finish marks the end, interrupts any archive wait through current_,
 * joins the worker and collects the totals.
 */
#include "archive/LiveArchiver.h"

#include <iterator>

namespace pelorin {

LiveArchiver::LiveArchiver(Opener open, ArchiveCollector::Options options, NewsTeller tellNews, AddedTeller tellAdded,
                           Limits limits)
    : open_(std::move(open)),
      options_(std::move(options)),
      tellNews_(std::move(tellNews)),
      tellAdded_(std::move(tellAdded)),
      limits_(limits) {
    worker_ = std::thread([this] { Work(); });
}

LiveArchiver::~LiveArchiver() { Finish(); }

void LiveArchiver::OnDataFrame(const ObservedFrame& observed) {
    if (!observed.telemetry && !options_.keepOtherStations) return;
    // Made here: the observed frame lives only for this call.
    ArchiveFrame frame = ArchiveFrameOf(observed, options_);
    {
        const std::lock_guard lock(mutex_);
        // After the end began, the worker may already have taken its last batch, so a late frame
        // is only counted; Finish reports it as held at the end.
        if (ending_) {
            ++lateFrames_;
            return;
        }
        // unarchived_ counts frames that are queued or held for retry, so while adds fail the
        // limit fills and new frames are dropped.
        if (unarchived_ >= limits_.heldFrames) {
            ++dropped_;
            return;
        }
        pending_.push_back(std::move(frame));
        ++unarchived_;
    }
    wake_.notify_one();
}

AddCounts LiveArchiver::Counts() const {
    const std::lock_guard lock(mutex_);
    return counts_;
}

LiveArchiveOutcome LiveArchiver::Finish() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        // Interrupts an add the worker may be blocked in, so that the join below returns.
        if (current_ != nullptr) current_->StopWaiting();
    }
    wake_.notify_all();
    // Skipped on a second call, as from the destructor.
    if (worker_.joinable()) worker_.join();
    const std::lock_guard lock(mutex_);
    return {counts_, dropped_, heldAtEnd_ + lateFrames_, failure_};
}

void LiveArchiver::Work() {
    std::unique_ptr<MissionArchive> archive;
    std::vector<ArchiveFrame> held;
    bool failing = false;
    bool dropsTold = false;
    bool ending = false;
    // False only when the end began with nothing queued or held; frames present at the end get one
    // last try.
    while (TakeArrived(held, ending)) {
        const auto tried = std::chrono::steady_clock::now();
        AddCounts added;
        const ArchiveResult result = TryAdd(archive, held, added);
        if (result.Ok()) {
            const std::size_t archived = held.size();
            held.clear();
            {
                const std::lock_guard lock(mutex_);
                counts_ += added;
                unarchived_ -= archived;
            }
            if (failing && tellNews_) tellNews_({LiveArchiveNews::Kind::AddsAgain, {}, static_cast<std::int64_t>(archived)});
            failing = dropsTold = false;
            if (tellAdded_) tellAdded_();
        } else {
            bool ended = false;
            {
                const std::lock_guard lock(mutex_);
                failure_ = result.error;
                ended = ending_;
            }
            // A failure after the end began is told by the end's count.
            if (!failing && !ended && tellNews_) {
                tellNews_({LiveArchiveNews::Kind::AddFailed, result.error, static_cast<std::int64_t>(limits_.heldFrames)});
            }
            failing = true;
            // A connection that failed may be broken for good: the next try
            // opens the archive anew.
            UseArchive(nullptr);
            // current_ is cleared first, so Finish never stops a destroyed archive.
            archive.reset();
        }
        // While failing, drops are told once, then not again until an add works.
        if (!dropsTold) {
            std::int64_t dropped = 0;
            {
                const std::lock_guard lock(mutex_);
                dropped = dropped_ - droppedTold_;
                droppedTold_ = dropped_;
            }
            if (dropped > 0 && tellNews_) tellNews_({LiveArchiveNews::Kind::FramesDropped, {}, dropped});
            dropsTold = dropped > 0;
        }
        // The last try was made after the end began.
        if (ending) break;
        // The frames of the next second gather meanwhile; the end tries them at once.
        std::unique_lock lock(mutex_);
        // At most one add per commit interval, timed from the last try, so frames gather into
        // batches and a failing archive is retried at that pace.
        wake_.wait_until(lock, tried + limits_.commitInterval, [this] { return ending_; });
    }
    UseArchive(nullptr);
    const std::lock_guard lock(mutex_);
    heldAtEnd_ = static_cast<std::int64_t>(held.size());
}

bool LiveArchiver::TakeArrived(std::vector<ArchiveFrame>& held, bool& ending) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return ending_ || !pending_.empty() || !held.empty(); });
    held.insert(held.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
    pending_.clear();
    ending = ending_;
    return !held.empty();
}

ArchiveResult LiveArchiver::TryAdd(std::unique_ptr<MissionArchive>& archive, const std::vector<ArchiveFrame>& held,
                                   AddCounts& added) {
    if (archive == nullptr) {
        ArchiveResult opened;
        archive = open_(opened);
        // A null archive with a successful result still counts as a failure, which keeps the batch
        // held.
        if (archive == nullptr) return opened.Ok() ? ArchiveResult::Failed("the archive cannot be opened") : opened;
        UseArchive(archive.get());
    }
    return archive->Add(held, added);
}

void LiveArchiver::UseArchive(MissionArchive* archive) {
    const std::lock_guard lock(mutex_);
    current_ = archive;
    // Opened after the end began: it must not wait either.
    if (current_ != nullptr && ending_) current_->StopWaiting();
}

}  // namespace pelorin
