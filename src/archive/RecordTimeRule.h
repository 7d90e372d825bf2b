#pragma once

#include <cstdint>
#include <span>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// A frame's time, and its record's, decided from its receptions' own times so
// that one station with a wrong clock cannot move a pass (a receiver whose
// clock fell back to 2000-01-01 adding the frames a good station heard).
//
// Each station has one voice: its earliest reception of the frame (many
// receptions of one name weigh no more than one). Receptions without a time
// have none; a frame without a timed reception has no time.
//  - Where more than half of the voices lie within kRecordTimeTolerance of
//    their median, the frame's time is the earliest of those: the stations
//    that agree outvote a clock that is off.
//  - Else (two stations that disagree, or no majority at all) the voice that
//    came into the archive first decides, with those within the tolerance of
//    it: a later uploader cannot move a time the archive already holds, and
//    a frame keeps its time whatever comes after. A station whose clock was
//    wrong is taken out again with --archive-forget, or outvoted by a third.
// The tolerance is a pass's length: receptions of one frame by good clocks
// lie seconds apart, a wrong clock mostly hours or years off.
inline constexpr std::int64_t kRecordTimeTolerance = 10 * 60 * 1000;

// One reception as the rule sees it.
struct ReceptionTime {
    // kNoArchiveTime where the reception has none.
    std::int64_t timeMs = kNoArchiveTime;
    // Who received it: any number that tells the stations apart.
    std::int64_t station = 0;
    // The order the archive got it in (its position): the earlier, the smaller.
    std::int64_t order = 0;
};

// The time the rule gives the frame of these receptions, in any order.
std::int64_t RecordTimeOf(std::span<const ReceptionTime> receptions);

// The same for a frame about to be added, its receptions in their order.
std::int64_t RecordTimeOf(const ArchiveFrame& frame);

}  // namespace pelorin
