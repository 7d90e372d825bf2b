#include "ui/LiveArchiver.h"

#include <chrono>
#include <memory>

#include "archive/OpenArchive.h"

namespace pelorin::ui {
namespace {

// A pass brings a frame every few seconds at most; one transaction a second
// keeps a server archive's load low and loses at most a second to a kill.
constexpr std::chrono::seconds kCommitInterval{1};

}  // namespace

LiveArchiver::LiveArchiver(ArchiveAccess access, ArchiveCollector::Options options, FailureTeller tellFailure,
                           AddedTeller tellAdded)
    : options_(std::move(options)), tellFailure_(std::move(tellFailure)), tellAdded_(std::move(tellAdded)) {
    worker_ = std::thread([this, access = std::move(access)] { Work(access); });
}

LiveArchiver::~LiveArchiver() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void LiveArchiver::OnDataFrame(const ObservedFrame& observed) {
    if (!observed.telemetry && !options_.keepOtherStations) return;
    // Made here: the observed frame lives only for this call.
    ArchiveFrame frame = ArchiveFrameOf(observed, options_);
    {
        const std::lock_guard lock(mutex_);
        if (failed_) return;
        pending_.push_back(std::move(frame));
    }
    wake_.notify_one();
}

AddCounts LiveArchiver::Counts() const {
    const std::lock_guard lock(mutex_);
    return counts_;
}

void LiveArchiver::Work(const ArchiveAccess& access) {
    std::vector<ArchiveFrame> batch = NextBatch();
    // Opened at the first frame: a pass that brings none makes no archive,
    // and a failure is told after the link's own news.
    if (batch.empty()) return;
    ArchiveResult opened;
    const std::unique_ptr<MissionArchive> archive = access.Open(opened);
    if (archive == nullptr) {
        Fail(opened.error);
        return;
    }
    for (; !batch.empty(); batch = NextBatch()) {
        const auto committed = std::chrono::steady_clock::now();
        AddCounts added;
        const ArchiveResult result = archive->Add(batch, added);
        if (!result.Ok()) {
            Fail(result.error);
            return;
        }
        if (tellAdded_) tellAdded_();
        std::unique_lock lock(mutex_);
        counts_ += added;
        // The frames of the next second gather meanwhile; the pass's end adds them at once.
        wake_.wait_until(lock, committed + kCommitInterval, [this] { return ending_; });
    }
}

std::vector<ArchiveFrame> LiveArchiver::NextBatch() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return ending_ || !pending_.empty(); });
    std::vector<ArchiveFrame> batch;
    batch.swap(pending_);
    return batch;
}

void LiveArchiver::Fail(const std::string& failure) {
    {
        const std::lock_guard lock(mutex_);
        failed_ = true;
        pending_.clear();
    }
    if (tellFailure_) tellFailure_(failure);
}

}  // namespace pelorin::ui
