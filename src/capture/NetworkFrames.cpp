#include "capture/NetworkFrames.h"

#include <algorithm>
#include <cstring>

#include "capture/HexText.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

constexpr std::size_t kFirstSlotCount = 1024;

// Eight bytes at a time: a frame's hash must cost little beside its hex.
std::uint64_t HashBytes(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = bytes.size() * kMultiplier;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    for (; i < bytes.size(); ++i) {
        hash = (hash ^ bytes[i]) * kMultiplier;
    }
    return hash ^ (hash >> 32);
}

bool EarlierTime(std::int64_t candidate, std::int64_t held) {
    // A time beats no time; no time never replaces one.
    if (candidate == NetworkFrames::kNoTime) return false;
    return held == NetworkFrames::kNoTime || candidate < held;
}

}  // namespace

NetworkFrames::NetworkFrames(FileReport& file, std::uint64_t fileSize) : file_(file), slots_(kFirstSlotCount, 0) {
    // One reservation: a growing vector would hold the old and the new
    // bytes at once, over twice the frames' size.
    bytes_.reserve(static_cast<std::size_t>(fileSize / 2 + 1));
}

std::span<const std::uint8_t> NetworkFrames::BytesOf(const HeldFrame& frame) const {
    return {bytes_.data() + frame.offset, frame.length};
}

bool NetworkFrames::Add(std::int64_t receivedAt, std::string_view hex, std::string_view observer) {
    const std::uint64_t offset = bytes_.size();
    // The command byte of a data frame, as a capture has it.
    bytes_.push_back(0);
    if (!AppendHexBytes(hex, bytes_)) {
        bytes_.pop_back();
        return false;
    }
    const auto length = static_cast<std::uint32_t>(bytes_.size() - offset);
    const std::uint64_t hash = HashBytes({bytes_.data() + offset, length});
    const std::uint32_t station = observer.empty() ? kNoLink : StationIndex(observer);
    if (const std::uint32_t same = FindSame(hash, offset, length); same != kNoLink) {
        bytes_.resize(offset);
        // The dispatcher counts the frames it takes; this one it never sees.
        ++file_.frames;
        ++file_.duplicateFrames;
        MergeInto(frames_[same], receivedAt, station);
        return true;
    }
    std::uint32_t firstStation = kNoLink;
    if (station != kNoLink) {
        firstStation = static_cast<std::uint32_t>(stationLinks_.size());
        stationLinks_.push_back({station, kNoLink});
    }
    frames_.push_back({receivedAt, offset, hash, frames_.size(), length, firstStation});
    if (frames_.size() * 2 > slots_.size()) Grow();
    Insert(static_cast<std::uint32_t>(frames_.size() - 1));
    return true;
}

void NetworkFrames::PassOverLine(std::int64_t lineNumber) {
    ++file_.frames;
    file_.NoteMalformedLine(lineNumber);
}

std::uint32_t NetworkFrames::FindSame(std::uint64_t hash, std::uint64_t offset, std::uint32_t length) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const HeldFrame& held = frames_[slots_[slot] - 1];
        if (held.hash == hash && held.length == length &&
            std::memcmp(bytes_.data() + held.offset, bytes_.data() + offset, length) == 0) {
            return slots_[slot] - 1;
        }
    }
    return kNoLink;
}

void NetworkFrames::Insert(std::uint32_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = frames_[index].hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = index + 1;
}

void NetworkFrames::Grow() {
    slots_.assign(slots_.size() * 2, 0);
    for (std::uint32_t index = 0; index < frames_.size(); ++index) Insert(index);
}

void NetworkFrames::MergeInto(HeldFrame& held, std::int64_t receivedAt, std::uint32_t station) {
    const bool earlier = EarlierTime(receivedAt, held.receivedAt);
    if (earlier) held.receivedAt = receivedAt;
    if (station == kNoLink) return;
    for (std::uint32_t link = held.firstStation; link != kNoLink; link = stationLinks_[link].next) {
        if (stationLinks_[link].station == station) return;
    }
    const auto added = static_cast<std::uint32_t>(stationLinks_.size());
    if (earlier || held.firstStation == kNoLink) {
        // The station that heard it first is named first.
        stationLinks_.push_back({station, held.firstStation});
        held.firstStation = added;
        return;
    }
    std::uint32_t last = held.firstStation;
    while (stationLinks_[last].next != kNoLink) last = stationLinks_[last].next;
    stationLinks_.push_back({station, kNoLink});
    stationLinks_[last].next = added;
}

std::uint32_t NetworkFrames::StationIndex(std::string_view observer) {
    // Exports name a few dozen stations: a map of them is small.
    if (const auto found = stationIndices_.find(observer); found != stationIndices_.end()) return found->second;
    const auto index = static_cast<std::uint32_t>(stationNames_.size());
    stationNames_.emplace_back(observer);
    stationIndices_.emplace(std::string(observer), index);
    return index;
}

void NetworkFrames::AppendSource(std::string& out, const HeldFrame& frame, std::int32_t& stations) const {
    stations = 0;
    for (std::uint32_t link = frame.firstStation; link != kNoLink; link = stationLinks_[link].next) {
        if (stations++ > 0) out += "; ";
        out += stationNames_[stationLinks_[link].station];
    }
}

void NetworkFrames::Deliver(FrameDispatcher& dispatcher) {
    slots_ = {};
    std::sort(frames_.begin(), frames_.end(), [](const HeldFrame& left, const HeldFrame& right) {
        if (left.receivedAt != right.receivedAt) return left.receivedAt < right.receivedAt;
        return left.sequence < right.sequence;
    });
    std::string stamp;
    std::string source;
    for (const HeldFrame& frame : frames_) {
        stamp.clear();
        if (frame.receivedAt != kNoTime) AppendStampOfMicroseconds(stamp, frame.receivedAt);
        source.clear();
        std::int32_t stations = 0;
        AppendSource(source, frame, stations);
        dispatcher.TakeFrame({BytesOf(frame), frame.length, std::string_view(stamp), FrameForm::Network,
                              std::string_view(source), stations});
    }
    frames_ = {};
    bytes_ = {};
    stationLinks_ = {};
}

void ReadNetworkExport(const std::string& path, FrameDispatcher& dispatcher, FileReport& file,
                       const std::function<void(InputFile& input, NetworkFrames& frames)>& takeFrames) {
    dispatcher.BeginFile(file);
    InputFile input(path);
    if (!input.Ok()) {
        file.NoteReadFailure(input.Status());
        return;
    }
    NetworkFrames frames(file, input.Size());
    takeFrames(input, frames);
    if (!input.Status().Ok()) file.NoteReadFailure(input.Status());
    frames.Deliver(dispatcher);
}

}  // namespace pelorin
