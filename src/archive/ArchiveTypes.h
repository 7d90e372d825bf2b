#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "telemetry/ChannelTable.h"

namespace pelorin {

// Times in the archive are milliseconds since 1970 in UTC.
inline constexpr std::int64_t kNoArchiveTime = std::numeric_limits<std::int64_t>::min();
// The time in its block of a record taken out of the archive (--archive-forget):
// its number stays, so that the records after it keep theirs, and it is in
// no range, not even the whole mission's.
inline constexpr std::int64_t kRemovedRecordTime = std::numeric_limits<std::int64_t>::max();

// Where a reception came from; stored as its number, so the numbers stay.
enum class ReceptionOrigin : std::int32_t {
    CaptureFile = 1,
    NetworkExport = 2,
    LiveLink = 3,
    // Sent to the team's server by a station over HTTP.
    Upload = 4,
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
    // As ReadFrames gives it: the frame's time, decided from its receptions
    // (RecordTimeOf); an add decides it and never reads this.
    std::int64_t timeMs = kNoArchiveTime;
};

// What one add came to.
struct AddCounts {
    std::int64_t newFrames = 0;
    std::int64_t knownFrames = 0;
    std::int64_t newReceptions = 0;
    std::int64_t newRecords = 0;
    // Where a caller asks (the server, which answers each upload on its
    // own): one entry a frame of the add, in the frames' order, true for a
    // frame new to the archive. Not summed by +=; void after a failed add.
    std::vector<bool>* newFrameFlags = nullptr;

    AddCounts& operator+=(const AddCounts& other) {
        newFrames += other.newFrames;
        knownFrames += other.knownFrames;
        newReceptions += other.newReceptions;
        newRecords += other.newRecords;
        return *this;
    }
};

// What forgetting a station's receptions came to.
struct ForgetCounts {
    std::int64_t receptions = 0;
    // Frames and records nobody else received, taken out with them.
    std::int64_t frames = 0;
    std::int64_t records = 0;
    // Records left whose time the receptions left gave another.
    std::int64_t movedRecords = 0;
};

// A time in microseconds as the millisecond that holds it (rounded down, also
// before 1970), and as the first millisecond at or after it.
inline constexpr std::int64_t FloorMilliseconds(std::int64_t microseconds) {
    return microseconds / 1000 - (microseconds % 1000 < 0 ? 1 : 0);
}
inline constexpr std::int64_t CeilMilliseconds(std::int64_t microseconds) {
    return microseconds / 1000 + (microseconds % 1000 > 0 ? 1 : 0);
}

// Both ends included; a removed record is in none.
struct TimeRange {
    std::int64_t fromMs = std::numeric_limits<std::int64_t>::min() + 1;
    std::int64_t toMs = std::numeric_limits<std::int64_t>::max();

    bool Contains(std::int64_t timeMs) const {
        return timeMs >= fromMs && timeMs <= toMs && timeMs != kRemovedRecordTime;
    }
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

// What kind of failure an archive operation met, for callers and tests to
// tell apart; the words beside it are for the user.
enum class ArchiveFault {
    None,
    // No archive at the path a command that only reads was given.
    Missing,
    // A file or database that is no archive of this program's.
    NotAnArchive,
    Damaged,
    ReadOnly,
    NewerVersion,
    NeedsPassword,
    Unreachable,
    Busy,
    DiskFull,
    Cancelled,
    // A station the archive holds no reception of was named.
    UnknownStation,
    Other,
};

// How an archive is opened: to write (made where there is none yet), or only
// to read, which never makes, changes or recovers a file or a folder.
enum class ArchiveUse { Write, Read };

// Told to the user as it happens: an archive brought up to this program's
// version as it is opened for writing, in words (one line, without a
// newline), then how far the upgrade got. Where `progress` answers false
// the upgrade stops, and the archive stays at its version (Cancelled).
struct ArchiveNotice {
    std::function<void(const std::string& words)> told;
    std::function<bool(int percent)> progress;

    ArchiveNotice() = default;
    template <typename Told>
        requires std::is_invocable_v<Told, const std::string&>
    ArchiveNotice(Told words) : told(std::move(words)) {}

    explicit operator bool() const { return static_cast<bool>(told); }
    void operator()(const std::string& words) const {
        if (told) told(words);
    }
    bool GoOn(int percent) const { return !progress || progress(percent); }
};

// The other archive of a sync, one way: its archive's id (drawn at random when
// it was made, so an archive remade at the same address is another), the way
// ("to": what this archive sends it; "from": what it sends this one), and its
// name, which tells that a cursor kept under it belonged to another archive.
struct SyncPeer {
    std::string archiveId;
    std::string direction;
    std::string name;
};

// The outcome of an archive operation: empty when it worked, else its kind
// and the words for the user (never a password).
struct ArchiveResult {
    std::string error;
    ArchiveFault fault = ArchiveFault::None;
    // The server asked for a password and none was given: the same as a
    // fault of NeedsPassword, kept for the window's password prompt.
    bool needsPassword = false;

    static ArchiveResult Failed(std::string words) { return Failed(ArchiveFault::Other, std::move(words)); }
    static ArchiveResult Failed(ArchiveFault fault, std::string words) {
        return {std::move(words), fault, fault == ArchiveFault::NeedsPassword};
    }
    bool Ok() const { return error.empty(); }
};

}  // namespace pelorin
