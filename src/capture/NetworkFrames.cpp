/*
 * Holds the frames of network exports so that identical frames give one record. Add appends each
 * frame's bytes to the current file's buffer and looks them up in an open-addressing table of
 * frame indices. A repeat drops its bytes and is merged into the held frame's per-station list,
 * which keeps each station's earliest reception. Deliver sorts the held frames by time and read
 * order, hands them to the dispatcher and empties the holder. BeginFile must come before any Add
 * or PassOverLine, which work on the last file begun.
 */
#include "capture/NetworkFrames.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "capture/HexText.h"
#include "telemetry/KissFraming.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

// The table size stays a power of two (1024, then doubled), so `hash & mask` picks a slot.
constexpr std::size_t kFirstSlotCount = 1024;

// For example, a held kNoTime with a candidate of 5 gives true, and a candidate of kNoTime gives
// false whatever is held.
bool EarlierTime(std::int64_t candidate, std::int64_t held) {
    // A time beats no time; no time never replaces one.
    if (candidate == NetworkFrames::kNoTime) return false;
    return held == NetworkFrames::kNoTime || candidate < held;
}

}  // namespace

void NetworkFrames::BeginFile(FileReport& file, std::uint64_t fileSize) {
    HeldFile& held = files_.emplace_back();
    held.report = &file;
    held.name = std::filesystem::path(file.path).filename().string();
    // One reservation: a growing vector would hold the old and the new
    // bytes at once, over twice the frames' size. Pages reserved but never
    // written take no memory.
    held.bytes.reserve(static_cast<std::size_t>(fileSize * 2 / 3 + 1));
}

std::span<const std::uint8_t> NetworkFrames::BytesOf(const HeldFrame& frame) const {
    return {files_[frame.file].bytes.data() + frame.offset, frame.length};
}

// On a repeat, the bytes just appended are dropped again, so each distinct frame's bytes are
// stored once.
bool NetworkFrames::Add(std::int64_t receivedAt, std::string_view hex, std::string_view observer) {
    HeldFile& file = files_.back();
    std::vector<std::uint8_t>& bytes = file.bytes;
    const std::uint64_t offset = bytes.size();
    // The command byte of a data frame, as a capture has it.
    bytes.push_back(kKissDataCommand);
    // The resize drops the command byte and any bytes already decoded from the bad hex.
    if (!AppendHexBytes(hex, bytes)) {
        bytes.resize(offset);
        return false;
    }
    const auto length = static_cast<std::uint32_t>(bytes.size() - offset);
    const std::span<const std::uint8_t> frame(bytes.data() + offset, length);
    // The hash covers the command byte as well, as do the length and memcmp checks in FindSame.
    const std::uint64_t hash = hash_(frame);
    const auto fileIndex = static_cast<std::uint32_t>(files_.size() - 1);
    const StationLink reception{receivedAt, StationIndex(observer), kNoLink, fileIndex};
    if (const std::uint32_t same = FindSame(hash, frame); same != kNoLink) {
        bytes.resize(offset);
        // The dispatcher counts the frames it takes; this one it never sees.
        ++file.report->frames;
        ++file.report->duplicateFrames;
        MergeInto(frames_[same], reception);
        return true;
    }
    const auto firstStation = static_cast<std::uint32_t>(stationLinks_.size());
    stationLinks_.push_back(reception);
    const auto index = static_cast<std::uint32_t>(frames_.size());
    // The sequence is the frame's index at the time it was added, so it counts the frames read
    // over the whole load.
    frames_.push_back({receivedAt, offset, hash, index, length, firstStation, fileIndex});
    // This keeps at most half of the slots in use. The first frame finds no slots (2 > 0) and
    // grows the table to 1024; the 513th frame (1026 > 1024) grows it to 2048. Growing before
    // Insert means probing always meets a free slot and ends.
    if (frames_.size() * 2 > slots_.size()) Grow();
    Insert(index);
    return true;
}

void NetworkFrames::PassOverLine(std::int64_t lineNumber) {
    FileReport& file = *files_.back().report;
    ++file.frames;
    file.NoteMalformedLine(lineNumber);
}

// Uses linear probing from `hash & mask` up to the first free slot. The stored hash and the length
// are checked before the bytes are compared.
std::uint32_t NetworkFrames::FindSame(std::uint64_t hash, std::span<const std::uint8_t> bytes) const {
    if (slots_.empty()) return kNoLink;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const HeldFrame& held = frames_[slots_[slot] - 1];
        if (held.hash == hash && held.length == bytes.size() &&
            std::memcmp(BytesOf(held).data(), bytes.data(), bytes.size()) == 0) {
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

// The mask changes with the size, so every frame is inserted again into the cleared table.
void NetworkFrames::Grow() {
    slots_.assign(std::max(kFirstSlotCount, slots_.size() * 2), 0);
    for (std::uint32_t index = 0; index < frames_.size(); ++index) Insert(index);
}

// Moves the frame's time back if this reception is earlier. It then either updates the reception
// of a station already in the list or adds the station: at the front when it is now the earliest,
// otherwise at the tail.
void NetworkFrames::MergeInto(HeldFrame& held, const StationLink& reception) {
    const bool earlier = EarlierTime(reception.receivedAt, held.receivedAt);
    if (earlier) held.receivedAt = reception.receivedAt;
    std::uint32_t last = held.firstStation;
    // When the loop ends without a match, `last` is the tail of the list.
    for (std::uint32_t link = held.firstStation; link != kNoLink; link = stationLinks_[link].next) {
        StationLink& known = stationLinks_[link];
        if (known.station == reception.station) {
            // A station's earliest upload is its reception.
            if (EarlierTime(reception.receivedAt, known.receivedAt)) {
                known.receivedAt = reception.receivedAt;
                known.file = reception.file;
            }
            return;
        }
        last = link;
    }
    const auto added = static_cast<std::uint32_t>(stationLinks_.size());
    stationLinks_.push_back(reception);
    if (earlier) {
        // The station that heard it first is named first.
        stationLinks_[added].next = held.firstStation;
        held.firstStation = added;
        return;
    }
    stationLinks_[last].next = added;
}

// The empty name for lines that name no station gets an index like any other name.
std::uint32_t NetworkFrames::StationIndex(std::string_view observer) {
    // Exports name a few dozen stations: a map of them is small.
    if (const auto found = stationIndices_.find(observer); found != stationIndices_.end()) return found->second;
    const auto index = static_cast<std::uint32_t>(stationNames_.size());
    stationNames_.emplace_back(observer);
    stationIndices_.emplace(std::string(observer), index);
    return index;
}

// The entries view strings held in stationNames_ and files_, which Deliver keeps until its loop is
// done.
void NetworkFrames::CollectReceptions(const HeldFrame& frame, std::vector<StationReception>& receptions) const {
    receptions.clear();
    for (std::uint32_t link = frame.firstStation; link != kNoLink; link = stationLinks_[link].next) {
        const StationLink& reception = stationLinks_[link];
        receptions.push_back({stationNames_[reception.station], reception.receivedAt, files_[reception.file].name});
    }
}

// The table is let go first, as no more lookups come. kNoTime is the smallest int64, so frames
// without a time sort first, in the order they were read.
void NetworkFrames::Deliver(FrameDispatcher& dispatcher) {
    slots_ = {};
    // The sequence orders frames of one time as they were read: std::sort
    // is not stable.
    std::sort(frames_.begin(), frames_.end(), [](const HeldFrame& left, const HeldFrame& right) {
        if (left.receivedAt != right.receivedAt) return left.receivedAt < right.receivedAt;
        return left.sequence < right.sequence;
    });
    std::string stamp;
    std::vector<StationReception> receptions;
    for (const HeldFrame& frame : frames_) {
        const HeldFile& file = files_[frame.file];
        stamp.clear();
        // A frame without a time gets an empty stamp; for a Network frame that empty stamp still
        // replaces the one in force.
        if (frame.receivedAt != kNoTime) AppendStampOfMicroseconds(stamp, frame.receivedAt);
        CollectReceptions(frame, receptions);
        // The frame is counted in the file it was first read from, which is not always the file of
        // its earliest reception.
        dispatcher.CountInFile(*file.report);
        dispatcher.TakeFrame({BytesOf(frame), frame.length, std::string_view(stamp), FrameForm::Network, receptions,
                              file.name});
    }
    frames_ = {};
    files_ = {};
    stationLinks_ = {};
    stationNames_ = {};
    stationIndices_ = {};
}

// dispatcher.BeginFile runs even when the file cannot be opened. If the dispatcher holds exports
// for the load, the frames collect there across files; otherwise a holder local to this call
// delivers them when the file is read.
void ReadNetworkExport(const std::string& path, FrameDispatcher& dispatcher, FileReport& file,
                       const std::function<void(InputFile& input, NetworkFrames& frames)>& takeFrames) {
    dispatcher.BeginFile(file);
    InputFile input(path);
    if (!input.Ok()) {
        file.NoteReadFailure(input.Status());
        return;
    }
    std::optional<NetworkFrames> fileFrames;
    NetworkFrames& frames =
        dispatcher.HeldExports() != nullptr ? *dispatcher.HeldExports() : fileFrames.emplace();
    frames.BeginFile(file, input.Size());
    takeFrames(input, frames);
    // The status is checked after takeFrames, so a read that fails part-way still keeps the frames
    // added before the failure.
    if (!input.Status().Ok()) file.NoteReadFailure(input.Status());
    if (fileFrames) fileFrames->Deliver(dispatcher);
}

}  // namespace pelorin
