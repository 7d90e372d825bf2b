/*
 * Pools archive connections: Read borrows one, runs the caller's reading on it and gives it back,
 * while Borrow and Return keep idle_ and open_count_ (connections open or being opened) under one
 * mutex.
 */
#include "server/ArchiveReaders.h"

namespace pelorin {

ArchiveReaders::ArchiveReaders(Opener open, std::size_t most) : open_(std::move(open)), most_(most) {}

ArchiveResult ArchiveReaders::Read(const Reading& read) {
    ArchiveResult result;
    std::unique_ptr<MissionArchive> archive = Borrow(result);
    if (archive == nullptr) return result;
    result = read(*archive);
    // Dropping a failed connection makes Return count it as closed, which frees its slot for a
    // fresh open.
    if (!result.Ok()) archive.reset();
    Return(std::move(archive));
    return result;
}

std::unique_ptr<MissionArchive> ArchiveReaders::Borrow(ArchiveResult& result) {
    {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [this] { return !idle_.empty() || open_count_ < most_; });
        if (!idle_.empty()) {
            std::unique_ptr<MissionArchive> archive = std::move(idle_.back());
            idle_.pop_back();
            return archive;
        }
        // The slot is claimed before opening, so two requests cannot both pass most_ while one of
        // them is still opening.
        ++open_count_;
    }
    // Opened outside the lock: a server far away must not hold up the others.
    std::unique_ptr<MissionArchive> archive = open_(result);
    if (archive == nullptr) Return(nullptr);
    return archive;
}

void ArchiveReaders::Return(std::unique_ptr<MissionArchive> archive) {
    std::lock_guard lock(mutex_);
    if (archive != nullptr) {
        idle_.push_back(std::move(archive));
    } else {
        --open_count_;
    }
    returned_.notify_one();
}

}  // namespace pelorin
