#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "capture/FrameDispatcher.h"
#include "capture/FrameHash.h"
#include "telemetry/InputFile.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// The frames of the network exports of one load, held until the load's
// files have been read, because lines come in any order and a frame heard
// by several stations comes once from each, in one file or in several: the
// same bytes give one record, at the earliest reception, and the records
// come in ascending time (frames without a time first, in the order they
// were read). Holds the frames' bytes once and a few words per frame, never
// a decoded value; each file's bytes in a reservation of their own, so the
// bytes of earlier files are never copied while later ones are read.
class NetworkFrames {
public:
    // A frame whose line had no time.
    static constexpr std::int64_t kNoTime = kNoReceptionTime;

    // The frames added from now on are `file`'s; `fileSize` bounds their
    // bytes: half the hex digits and a command byte a frame, at most two
    // bytes for the three characters of the shortest line ("AB" and LF).
    void BeginFile(FileReport& file, std::uint64_t fileSize);

    // Takes the frame of one line: its reception time in microseconds since
    // 1970 (or kNoTime), its hex digits without a command byte and the
    // station that uploaded it (empty where the export names none). False,
    // with nothing taken, when the hex is not whole bytes.
    bool Add(std::int64_t receivedAt, std::string_view hex, std::string_view observer);

    // Counts a line that holds no frame, with its number.
    void PassOverLine(std::int64_t lineNumber);

    // Hands each distinct frame, with its time stamp (its earliest
    // reception) and each station's own reception, to the dispatcher in time
    // order, counted in the file it was first read from; the frames are then
    // let go and the holder is empty again.
    void Deliver(FrameDispatcher& dispatcher);

private:
    struct HeldFrame {
        std::int64_t receivedAt;
        // Where the frame's bytes begin in its file's bytes.
        std::uint64_t offset;
        std::uint64_t hash;
        // The order in which the frames were read, over the whole load.
        std::uint32_t sequence;
        std::uint32_t length;
        // The first of the frame's receptions in stationLinks_.
        std::uint32_t firstStation;
        std::uint32_t file;
    };
    struct HeldFile {
        FileReport* report;
        // The source of its frames that name no station.
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    // One station's reception of a held frame: its earliest upload of it.
    struct StationLink {
        std::int64_t receivedAt;
        // The index of its name in stationNames_ (the empty name for lines
        // that name no station).
        std::uint32_t station;
        std::uint32_t next;
        std::uint32_t file;
    };
    static constexpr std::uint32_t kNoLink = std::numeric_limits<std::uint32_t>::max();

    std::span<const std::uint8_t> BytesOf(const HeldFrame& frame) const;
    // The index of a held frame with the same bytes as `bytes`, or kNoLink.
    std::uint32_t FindSame(std::uint64_t hash, std::span<const std::uint8_t> bytes) const;
    void Insert(std::uint32_t index);
    void Grow();
    void MergeInto(HeldFrame& held, const StationLink& reception);
    std::uint32_t StationIndex(std::string_view observer);
    void CollectReceptions(const HeldFrame& frame, std::vector<StationReception>& receptions) const;

    FrameHash hash_;
    std::vector<HeldFile> files_;
    std::vector<HeldFrame> frames_;
    // Open addressing: index + 1 of a held frame, 0 for a free slot.
    std::vector<std::uint32_t> slots_;
    std::vector<StationLink> stationLinks_;
    std::vector<std::string> stationNames_;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> stationIndices_;
};

// Reads one network export for a reader: opens the file (one that cannot
// be opened is told in the report), lets `takeFrames` put its frames into
// `frames`, and tells a read that failed part-way; frames read before a
// failure are still the user's data. The frames go to the load's held
// exports where the dispatcher has them (the load hands them on when its
// files are read), or else to the dispatcher when the file ends.
void ReadNetworkExport(const std::string& path, FrameDispatcher& dispatcher, FileReport& file,
                       const std::function<void(InputFile& input, NetworkFrames& frames)>& takeFrames);

}  // namespace pelorin
