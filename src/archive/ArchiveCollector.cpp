#include "archive/ArchiveCollector.h"

#include "archive/FrameValues.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

std::int64_t StampMilliseconds(std::string_view stamp) {
    const auto microseconds = StampMicroseconds(stamp);
    return microseconds ? FloorMilliseconds(*microseconds) : kNoArchiveTime;
}

// A station's own reception time as its time stamp has it (whole seconds),
// so that the frame's earliest reception is its record's stamp and a second
// add of the same export adds nothing.
std::int64_t ReceptionMilliseconds(std::int64_t microseconds) {
    if (microseconds == kNoReceptionTime) return kNoArchiveTime;
    return StampMilliseconds(StampOfMicroseconds(microseconds));
}

}  // namespace

ArchiveCollector::ArchiveCollector(MissionArchive& archive, Options options)
    : archive_(archive), options_(std::move(options)) {}

void ArchiveCollector::OnDataFrame(const ObservedFrame& observed) {
    if (!failure_.Ok()) return;
    if (!observed.telemetry && !options_.keepOtherStations) {
        ++otherStationFrames_;
        return;
    }
    pending_.push_back(MakeFrame(observed));
    if (pending_.size() >= options_.batchSize) Flush();
}

ArchiveResult ArchiveCollector::Flush() {
    if (failure_.Ok() && !pending_.empty()) failure_ = archive_.Add(pending_, counts_);
    pending_.clear();
    return failure_;
}

ArchiveFrame ArchiveCollector::MakeFrame(const ObservedFrame& observed) const {
    return ArchiveFrameOf(observed, options_);
}

ArchiveFrame ArchiveFrameOf(const ObservedFrame& observed, const ArchiveCollector::Options& options) {
    ArchiveFrame frame;
    // The same frame has the same bytes from any input: from the addresses on.
    const auto bytes = observed.frame.bytes.subspan(1);
    frame.bytes.assign(bytes.begin(), bytes.end());
    frame.telemetry = observed.telemetry;
    if (observed.telemetry && observed.record != nullptr) {
        frame.decoded = true;
        frame.values = observed.record->Values;
    } else if (observed.telemetry && GivesRecord(bytes)) {
        // The store was full: the archive has no limit.
        frame.decoded = true;
        frame.values = DecodeFrameValues(bytes);
    }
    const std::int64_t timeMs = StampMilliseconds(observed.timestamp);
    const std::string fileOrLink = observed.fileName.empty() ? options.originName : std::string(observed.fileName);
    // Each station of a network frame with its own time and export; a
    // line that names no station is this station's.
    for (const StationReception& reception : observed.frame.stations) {
        frame.receptions.push_back({ReceptionMilliseconds(reception.receivedAt),
                                    reception.station.empty() ? options.station : std::string(reception.station),
                                    ReceptionOrigin::NetworkExport, std::string(reception.fileName)});
    }
    if (frame.receptions.empty()) {
        const ReceptionOrigin origin =
            observed.frame.form == FrameForm::Network ? ReceptionOrigin::NetworkExport : options.origin;
        frame.receptions.push_back({timeMs, options.station, origin, fileOrLink});
    }
    return frame;
}

}  // namespace pelorin
