#pragma once

#include <string>
#include <vector>

#include "archive/MissionArchive.h"
#include "capture/FrameObserver.h"

namespace pelorin {

// Gathers the frames a load's dispatcher sees and adds them to the archive
// in batches, one transaction each: a kill loses at most the batch in
// flight, and a second add of the same files completes the set.
class ArchiveCollector : public FrameObserver {
public:
    struct Options {
        // Who received the frames of captures and of a live link (network
        // exports name their own observers).
        std::string station;
        // How frames that are not a network export's came in.
        ReceptionOrigin origin = ReceptionOrigin::CaptureFile;
        // The link's address for a live link (files give their own names).
        std::string originName;
        // Other stations' frames are kept too (never decoded).
        bool keepOtherStations = false;
        // Frames a transaction; 1 commits each frame as it comes.
        std::size_t batchSize = 20000;
    };

    ArchiveCollector(MissionArchive& archive, Options options);

    bool WantsOtherStations() const override { return options_.keepOtherStations; }
    void OnDataFrame(const ObservedFrame& observed) override;

    // Adds the frames still held; the first failure of this or an earlier
    // batch (nothing is added after one).
    ArchiveResult Flush();

    const AddCounts& Counts() const { return counts_; }
    const ArchiveResult& Failure() const { return failure_; }
    // Frames not kept: other stations' where they are not asked for.
    std::int64_t OtherStationFrames() const { return otherStationFrames_; }

private:
    ArchiveFrame MakeFrame(const ObservedFrame& observed) const;

    MissionArchive& archive_;
    Options options_;
    std::vector<ArchiveFrame> pending_;
    AddCounts counts_;
    ArchiveResult failure_;
    std::int64_t otherStationFrames_ = 0;
};

// The frame as the archive keeps it, received as `options` say; for a
// collector that adds on another thread than the dispatcher's.
ArchiveFrame ArchiveFrameOf(const ObservedFrame& observed, const ArchiveCollector::Options& options);

}  // namespace pelorin
