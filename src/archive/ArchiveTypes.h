#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "telemetry/ChannelTable.h"

namespace pelorin {

// Times in the archive are milliseconds since 1970 in UTC.
inline constexpr std::int64_t kNoArchiveTime = std::numeric_limits<std::int64_t>::min();

// Where a reception came from; stored as its number, so the numbers stay.
enum class ReceptionOrigin : std::int32_t {
    CaptureFile = 1,
    NetworkExport = 2,
    LiveLink = 3,
};

// One station's reception of a frame.
struct ArchiveReception {
    // kNoArchiveTime where the input gave the frame no time.
    std::int64_t timeMs = kNoArchiveTime;
    // The station or observer; empty where none is known.
    std::string station;
    ReceptionOrigin origin = ReceptionOrigin::CaptureFile;
    // The capture's or export's file name, or the link's address.
    std::string originName;
};

// A frame to add: its bytes (from the AX.25 addresses on: the same frame has
// the same bytes whichever input brought it), its decoded values where it is
// a telemetry frame long enough to decode, and how it was received.
struct ArchiveFrame {
    std::vector<std::uint8_t> bytes;
    bool telemetry = false;
    bool decoded = false;
    std::array<double, kChannelCount> values{};
    std::vector<ArchiveReception> receptions;
};

// What one add came to.
struct AddCounts {
    std::int64_t newFrames = 0;
    std::int64_t knownFrames = 0;
    std::int64_t newReceptions = 0;
    std::int64_t newRecords = 0;

    AddCounts& operator+=(const AddCounts& other) {
        newFrames += other.newFrames;
        knownFrames += other.knownFrames;
        newReceptions += other.newReceptions;
        newRecords += other.newRecords;
        return *this;
    }
};

// Both ends included.
struct TimeRange {
    std::int64_t fromMs = std::numeric_limits<std::int64_t>::min() + 1;
    std::int64_t toMs = std::numeric_limits<std::int64_t>::max();

    bool Contains(std::int64_t timeMs) const { return timeMs >= fromMs && timeMs <= toMs; }
    bool IsWhole() const { return fromMs == TimeRange{}.fromMs && toMs == TimeRange{}.toMs; }
};

// One record of the archive, for the outputs.
struct ArchivedRecord {
    std::int64_t timeMs = kNoArchiveTime;
    std::array<double, kChannelCount> values{};
    // The stations that received it, in the order they first did, "; " between.
    std::string stations;
    std::int32_t stationCount = 0;
};

// The outcome of an archive operation: empty when it worked, else the words
// for the user (never a password).
struct ArchiveResult {
    std::string error;
    // The server asked for a password and none was given.
    bool needsPassword = false;

    static ArchiveResult Failed(std::string words) { return {std::move(words)}; }
    bool Ok() const { return error.empty(); }
};

}  // namespace pelorin
