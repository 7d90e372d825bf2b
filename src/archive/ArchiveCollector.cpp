#include "archive/ArchiveCollector.h"

#include "archive/FrameValues.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

std::int64_t StampMilliseconds(std::string_view stamp) {
    const auto microseconds = StampMicroseconds(stamp);
    return microseconds ? FloorMilliseconds(*microseconds) : kNoArchiveTime;
}

// The observers of a network frame, "; " between them as the export gives them.
std::vector<std::string> SplitStations(std::string_view stations) {
    std::vector<std::string> names;
    while (!stations.empty()) {
        const std::size_t end = stations.find("; ");
        names.emplace_back(stations.substr(0, end));
        if (end == std::string_view::npos) break;
        stations.remove_prefix(end + 2);
    }
    return names;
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
    if (observed.frame.form == FrameForm::Network) {
        std::vector<std::string> stations = SplitStations(observed.frame.source);
        if (stations.empty()) stations.push_back(options.station);
        for (std::string& station : stations) {
            frame.receptions.push_back({timeMs, std::move(station), ReceptionOrigin::NetworkExport, fileOrLink});
        }
    } else {
        frame.receptions.push_back({timeMs, options.station, options.origin, fileOrLink});
    }
    return frame;
}

}  // namespace pelorin
