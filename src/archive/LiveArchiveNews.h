#pragma once

#include <cstdint>
#include <string>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// What live archiving tells while the pass goes on, so that the tool and
// the window say the same.
struct LiveArchiveNews {
    enum class Kind {
        // An add failed (the first of a run of failures); its frames are
        // held in memory and tried again.
        AddFailed,
        // More frames came than can be held: the newest are not archived.
        FramesDropped,
        // After failures, an add worked again: the held frames are archived.
        AddsAgain,
    };
    Kind kind = Kind::AddFailed;
    // AddFailed: the archive's words.
    std::string failure;
    // AddFailed: how many frames are held at most; FramesDropped: how many
    // were dropped so far; AddsAgain: how many held frames the add took.
    std::int64_t frames = 0;
};

// How a live pass's archiving ended.
struct LiveArchiveOutcome {
    AddCounts counts;
    // Frames received that never reached the archive: dropped while it
    // failed, or held when the pass ended.
    std::int64_t dropped = 0;
    std::int64_t heldAtEnd = 0;
    // The last failure, where frames were not archived.
    std::string failure;

    std::int64_t NotArchived() const { return dropped + heldAtEnd; }
};

// "disk full; keeping up to 50000 frames in memory to retry", and so on.
std::string LiveArchiveNewsText(const LiveArchiveNews& news);

// "12 frames of the pass were not archived (… disk full)"; empty where every
// frame was.
std::string NotArchivedText(const LiveArchiveOutcome& outcome);

}  // namespace pelorin
