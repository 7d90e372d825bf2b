#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "archive/MissionArchive.h"

namespace pelorin {

// Connections to the archive for the server's reads, apart from the one
// that adds: up to `most` at once, opened as they are first needed and
// kept; a request waits for one while all are in use. A connection whose
// read failed is closed, so a database server that was away is reached
// anew.
class ArchiveReaders {
public:
    using Opener = std::function<std::unique_ptr<MissionArchive>(ArchiveResult& result)>;
    using Reading = std::function<ArchiveResult(MissionArchive& archive)>;

    ArchiveReaders(Opener open, std::size_t most);

    // Runs `read` on a connection of its own; the read's result, or why no
    // connection could be opened.
    ArchiveResult Read(const Reading& read);

private:
    std::unique_ptr<MissionArchive> Borrow(ArchiveResult& result);
    void Return(std::unique_ptr<MissionArchive> archive);

    const Opener open_;
    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<MissionArchive>> idle_;
    std::size_t open_count_ = 0;
};

}  // namespace pelorin
