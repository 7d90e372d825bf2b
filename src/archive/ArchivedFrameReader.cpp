#include "archive/ArchivedFrameReader.h"

#include <algorithm>
#include <string>

#include "telemetry/KissFraming.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

constexpr std::int64_t kMicrosecondsPerMillisecond = 1000;

// Notes the time of each frame that gave a record.
class RecordTimeObserver : public FrameObserver {
public:
    RecordTimeObserver(const std::int64_t& frameTimeMs, std::vector<std::int64_t>& times)
        : frameTimeMs_(frameTimeMs), times_(times) {}
    bool WantsOtherStations() const override { return false; }
    void OnDataFrame(const ObservedFrame& observed) override {
        if (observed.record != nullptr) times_.push_back(frameTimeMs_);
    }

private:
    const std::int64_t& frameTimeMs_;
    std::vector<std::int64_t>& times_;
};

// Where one station received every copy from a capture or a link: that
// capture's or link's name, as a load of it names its records; else each
// station once, as an export names them.
void SourceOf(const ArchiveFrame& frame, std::string& source, std::vector<StationReception>& stations) {
    source.clear();
    stations.clear();
    const ArchiveReception& first = frame.receptions.front();
    const bool oneStationDirect = std::all_of(frame.receptions.begin(), frame.receptions.end(), [&](const auto& r) {
        return r.origin != ReceptionOrigin::NetworkExport && r.origin != ReceptionOrigin::Upload &&
               r.station == first.station;
    });
    if (oneStationDirect) {
        source = first.originName;
        return;
    }
    for (const ArchiveReception& reception : frame.receptions) {
        const bool seen = std::any_of(stations.begin(), stations.end(),
                                      [&](const StationReception& named) { return named.station == reception.station; });
        if (seen) continue;
        const std::int64_t microseconds =
            reception.timeMs == kNoArchiveTime ? kNoReceptionTime : reception.timeMs * kMicrosecondsPerMillisecond;
        stations.push_back({reception.station, microseconds, reception.originName});
    }
}

bool HasTelemetrySource(std::span<const std::uint8_t> withCommandByte) {
    return withCommandByte.size() >= FrameDispatcher::kAddressedFrameLength &&
           SourceCallSign(withCommandByte.subspan(FrameDispatcher::kSourceOffset, 6)) == kTelemetrySource;
}

}  // namespace

ArchiveResult ArchivedFrameReader::Read(std::span<const TimeRange> ranges, FrameDispatcher& dispatcher,
                                        FileReport& file) {
    recordTimes_.clear();
    dispatcher.BeginFile(file);
    std::int64_t frameTimeMs = kNoArchiveTime;
    RecordTimeObserver observer(frameTimeMs, recordTimes_);
    dispatcher.ObserveFramesWith(&observer);
    std::vector<std::uint8_t> bytes;
    std::string stamp;
    std::string source;
    std::vector<StationReception> stations;
    ArchiveResult result;
    for (const TimeRange& range : ranges) {
        result = archive_.ReadFrames(range, [&](const ArchiveFrame& frame) {
            if (frame.receptions.empty()) return true;
            // A frame of the archive starts at its addresses; a reader hands
            // it on from its command byte.
            bytes.assign(1, kKissDataCommand);
            bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
            frameTimeMs = frame.timeMs;
            stamp = StampOfMicroseconds(frameTimeMs * 1000);
            SourceOf(frame, source, stations);
            // A server log's telemetry lines are telemetry by their header, not their source.
            const FrameForm form = frame.telemetry && !HasTelemetrySource(bytes) ? FrameForm::ServerLogTelemetry
                                                                                 : FrameForm::Network;
            dispatcher.TakeFrame({bytes, bytes.size(), std::string_view(stamp), form, stations, source});
            return true;
        });
        if (!result.Ok()) break;
    }
    dispatcher.ObserveFramesWith(nullptr);
    return result;
}

}  // namespace pelorin
