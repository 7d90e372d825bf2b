#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/MissionArchive.h"
#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// Reads archived passes into a load as a reader reads a file: every frame
// of the ranges goes to the dispatcher, which counts, dumps and decodes it
// as it does a capture's, so the store, the dump and the load report are
// those of a load of the captures the frames came from.
class ArchivedFrameReader {
public:
    explicit ArchivedFrameReader(MissionArchive& archive) : archive_(archive) {}

    // Hands the frames of the ranges (ascending, apart) to the dispatcher in
    // ascending time, counted in `file`: each with its time (as the archive
    // decided it from the receptions) as its stamp and, as a source, the capture's file name or the link's
    // address where one station received it from there, else the stations
    // that did, "; " between them, as a network export names them.
    ArchiveResult Read(std::span<const TimeRange> ranges, FrameDispatcher& dispatcher, FileReport& file);

    // The time of each record the last read made, in the order it made them:
    // the store's positions from the first record of the read on.
    const std::vector<std::int64_t>& RecordTimes() const { return recordTimes_; }

private:
    MissionArchive& archive_;
    std::vector<std::int64_t> recordTimes_;
};

}  // namespace pelorin
