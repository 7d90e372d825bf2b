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
#include "telemetry/InputFile.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// The frames of one network export, held until the file has been read,
// because its lines come in any order and a frame heard by several stations
// comes once from each: the same bytes give one record, at the earliest
// reception, and the records come in ascending time (frames without a time
// first, in the order of the file). Holds the frames' bytes once and a few
// words per frame, never a decoded value.
class NetworkFrames {
public:
    // A frame whose line had no time.
    static constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

    // `fileSize` bounds the frames' bytes: half the hex digits at most.
    NetworkFrames(FileReport& file, std::uint64_t fileSize);

    // Takes the frame of one line: its reception time in microseconds since
    // 1970 (or kNoTime), its hex digits without a command byte and the
    // station that uploaded it (empty where the export names none). False,
    // with nothing taken, when the hex is not whole bytes.
    bool Add(std::int64_t receivedAt, std::string_view hex, std::string_view observer);

    // Counts a line that holds no frame, with its number.
    void PassOverLine(std::int64_t lineNumber);

    // Hands each distinct frame, with its time stamp and its stations, to
    // the dispatcher in time order; the frames are then let go.
    void Deliver(FrameDispatcher& dispatcher);

private:
    struct HeldFrame {
        std::int64_t receivedAt;
        std::uint64_t offset;
        std::uint64_t hash;
        std::uint64_t sequence;
        std::uint32_t length;
        // The first of the frame's stations in stationLinks_, or kNoLink.
        std::uint32_t firstStation;
    };
    struct StationLink {
        std::uint32_t station;
        std::uint32_t next;
    };
    static constexpr std::uint32_t kNoLink = std::numeric_limits<std::uint32_t>::max();

    std::span<const std::uint8_t> BytesOf(const HeldFrame& frame) const;
    // The index of a held frame with the same bytes as the last one added
    // to bytes_ (from `offset`), or kNoLink.
    std::uint32_t FindSame(std::uint64_t hash, std::uint64_t offset, std::uint32_t length) const;
    void Insert(std::uint32_t index);
    void Grow();
    void MergeInto(HeldFrame& held, std::int64_t receivedAt, std::uint32_t station);
    std::uint32_t StationIndex(std::string_view observer);
    void AppendSource(std::string& out, const HeldFrame& frame, std::int32_t& stations) const;

    FileReport& file_;
    std::vector<std::uint8_t> bytes_;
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
// `frames`, tells a read that failed part-way, and hands what was read to
// the dispatcher: frames read before a failure are still the user's data.
void ReadNetworkExport(const std::string& path, FrameDispatcher& dispatcher, FileReport& file,
                       const std::function<void(InputFile& input, NetworkFrames& frames)>& takeFrames);

}  // namespace pelorin
