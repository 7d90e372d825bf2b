/*
 * Turns the counts gathered while files are read into the text a user sees: per-file lines,
 * reasons frames were passed over, call-sign tallies and packet-log trouble. Callers fill each
 * FileReport through the reference BeginFile returns. Totals sums every file again on each call to
 * Records, PassedOverFrames, StatusText or SummaryText, so no running total is kept alongside the
 * files. Counted picks singular or plural wording. Every path, call sign or failure text goes
 * through EscapeControlCharacters before it joins the output.
 */
#include "telemetry/LoadReport.h"

#include "telemetry/PacketLog.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

std::string Counted(std::int64_t count, std::string_view singular, std::string_view plural) {
    // Only a count of exactly 1 takes the singular: 1 gives "1 frame", while 0 and 2 give "0
    // frames" and "2 frames".
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

// " (12, 40, 41)", or with "..." when there were more than were kept;
// empty when no numbers were kept.
std::string MalformedLineNumbersText(const FileReport& report) {
    if (report.malformedLineNumbers.empty()) return {};
    std::string text = " (";
    for (const std::int64_t number : report.malformedLineNumbers) {
        // Until the first number is added, text holds just " (", so a size above 2 means a number
        // already stands there and needs a separator.
        if (text.size() > 2) text += ", ";
        text += std::to_string(number);
    }
    // Only kMaxListedLines numbers are kept, so 12 malformed lines with 10 kept numbers add ",
    // ..." after the tenth.
    if (report.malformedLines > static_cast<std::int64_t>(report.malformedLineNumbers.size())) text += ", ...";
    return text + ")";
}

// "2 empty frames, 1 frame too short for an address" or empty.
std::string PassedOverReasons(const FileReport& totals) {
    struct Reason {
        std::int64_t count;
        std::string_view singular;
        std::string_view plural;
    };
    // The order of this table is the order in which the reasons appear in the text.
    const Reason reasons[] = {
        {totals.emptyFrames, "empty frame", "empty frames"},
        {totals.shortDataFrames, "frame too short for an address", "frames too short for an address"},
        {totals.shortTelemetryFrames, "telemetry frame too short", "telemetry frames too short"},
        {totals.storeFullFrames, "telemetry frame after the store was full",
         "telemetry frames after the store was full"},
        {totals.overlongLines, "line too long for a frame", "lines too long for a frame"},
        {totals.cutFrames, "frame cut off by a lost connection", "frames cut off by a lost connection"},
        {totals.duplicateFrames, "duplicate frame", "duplicate frames"},
    };
    std::string text;
    // Bytes outside frames always lead the text when there are any; the unsigned count is cast to
    // fit Counted.
    if (totals.skippedBytes > 0) {
        text = Counted(static_cast<std::int64_t>(totals.skippedBytes), "byte outside frames", "bytes outside frames");
    }
    for (const Reason& reason : reasons) {
        if (reason.count == 0) continue;
        if (!text.empty()) text += ", ";
        text += Counted(reason.count, reason.singular, reason.plural);
    }
    // Malformed lines come last so that their line-number list ends the text instead of sitting in
    // the middle of it.
    if (totals.malformedLines > 0) {
        if (!text.empty()) text += ", ";
        text += Counted(totals.malformedLines, "malformed line", "malformed lines") +
                MalformedLineNumbersText(totals);
    }
    return text;
}

// " (3 time stamp frames without a frame to stamp)" or empty: a flood of
// stamps is told for what it is, not as times the records carry.
std::string StampsWithoutFrameText(const FileReport& file) {
    // The count covers stamps followed by another stamp, plus one more when the file ended on a
    // stamp still awaiting a frame.
    const std::int64_t count = file.StampFramesWithoutFrame();
    if (count == 0) return {};
    return " (" +
           Counted(count, "time stamp frame without a frame to stamp", "time stamp frames without a frame to stamp") +
           ")";
}

std::string CutEntriesText(std::int64_t count) {
    // With kMaxEntryFrameLength at 64 * 1024, this reads "2 packet-log entries cut to 65536 frame
    // bytes".
    return Counted(count, "packet-log entry", "packet-log entries") + " cut to " +
           std::to_string(PacketLog::kMaxEntryFrameLength) + " frame bytes";
}

FileReport Totals(const std::deque<FileReport>& files) {
    // The fresh report keeps path, readFailure and the stamp-tracking fields at their defaults;
    // only the summed counts and, at most, one file's line numbers are set.
    FileReport totals;
    int filesWithMalformedLines = 0;
    for (const FileReport& file : files) {
        totals.frames += file.frames;
        totals.skippedBytes += file.skippedBytes;
        totals.records += file.records;
        totals.timestamps += file.timestamps;
        totals.emptyFrames += file.emptyFrames;
        totals.shortDataFrames += file.shortDataFrames;
        totals.shortTelemetryFrames += file.shortTelemetryFrames;
        totals.storeFullFrames += file.storeFullFrames;
        totals.overlongLines += file.overlongLines;
        totals.cutFrames += file.cutFrames;
        totals.duplicateFrames += file.duplicateFrames;
        totals.malformedLines += file.malformedLines;
        if (file.malformedLines > 0) ++filesWithMalformedLines;
    }
    // Line numbers say something only while they belong to one file.
    if (filesWithMalformedLines == 1) {
        for (const FileReport& file : files) {
            // Exactly one file matches here, so this assignment happens once; the totals' count
            // then equals that file's count, and the ", ..." test still holds.
            if (file.malformedLines > 0) totals.malformedLineNumbers = file.malformedLineNumbers;
        }
    }
    return totals;
}

}  // namespace

// Sums frame-level reasons only: skippedBytes is left out because it counts bytes, not frames, and
// each malformed line counts as one frame.
std::int64_t FileReport::PassedOverFrames() const {
    return emptyFrames + shortDataFrames + shortTelemetryFrames + storeFullFrames + overlongLines + cutFrames +
           duplicateFrames + malformedLines;
}

// Every member except lastCallSign_ is listed, so its default initializer points it at this
// object's own callSigns_.end(); a copied iterator would point into the other report's map.
LoadReport::LoadReport(const LoadReport& other)
    : files_(other.files_),
      callSigns_(other.callSigns_),
      packetLogFailures_(other.packetLogFailures_),
      packetLogFailure_(other.packetLogFailure_),
      cutPacketLogEntries_(other.cutPacketLogEntries_) {}

// Builds a full copy before touching *this, then swaps it in. lastCallSign_ is reset because the
// map it pointed into now belongs to the temporary, which is about to be destroyed.
LoadReport& LoadReport::operator=(const LoadReport& other) {
    if (this != &other) {
        LoadReport copy(other);
        std::swap(files_, copy.files_);
        std::swap(callSigns_, copy.callSigns_);
        packetLogFailures_ = copy.packetLogFailures_;
        packetLogFailure_ = std::move(copy.packetLogFailure_);
        cutPacketLogEntries_ = copy.cutPacketLogEntries_;
        lastCallSign_ = callSigns_.end();
    }
    return *this;
}

// deque::emplace_back keeps references to existing elements valid, so a FileReport handed out
// earlier stays usable while later files begin.
FileReport& LoadReport::BeginFile(std::string path) {
    files_.emplace_back();
    files_.back().path = std::move(path);
    return files_.back();
}

// The transparent comparator std::less<> lets find take the string_view without building a string.
// Map iterators survive later inserts, so lastCallSign_ stays valid between calls.
void LoadReport::CountCallSign(std::string_view callSign) {
    // Frames of one station come in runs: the last count saves a search.
    if (lastCallSign_ != callSigns_.end() && lastCallSign_->first == callSign) {
        ++lastCallSign_->second;
        return;
    }
    auto found = callSigns_.find(callSign);
    if (found == callSigns_.end()) {
        // A new sign starts at 0 and is raised to 1 by the increment below, like any existing one.
        found = callSigns_.emplace(std::string(callSign), 0).first;
    }
    ++found->second;
    lastCallSign_ = found;
}

void LoadReport::NotePacketLogFailure(const FileResult& failure) {
    // The post-increment compares the old count, so only the first failure is stored; later
    // failures are only counted.
    if (packetLogFailures_++ == 0) {
        packetLogFailure_ = failure;
    }
}

// Recomputed over all files on every call, so the result never lags a FileReport that was changed
// through BeginFile's reference.
std::int64_t LoadReport::Records() const { return Totals(files_).records; }

std::int64_t LoadReport::PassedOverFrames() const { return Totals(files_).PassedOverFrames(); }

bool LoadReport::AnyFileUnread() const {
    for (const FileReport& file : files_) {
        if (file.CouldNotRead()) return true;
    }
    return false;
}

// Parts are joined by "; " in a fixed order: records and files, passed over, unread files, cut
// entries, packet-log failure; for example "120 records loaded from 2 files; passed over: 3 empty
// frames".
std::string LoadReport::StatusText() const {
    const FileReport totals = Totals(files_);
    std::string text = Counted(totals.records, "record", "records") + " loaded from " +
                       Counted(static_cast<std::int64_t>(files_.size()), "file", "files");
    if (const std::string reasons = PassedOverReasons(totals); !reasons.empty()) {
        text += "; passed over: " + reasons;
    }
    std::string unread;
    for (const FileReport& file : files_) {
        if (!file.CouldNotRead()) continue;
        unread += (unread.empty() ? "" : ", ") + EscapeControlCharacters(file.path) + " (" +
                  EscapeControlCharacters(file.readFailure.Reason()) + ")";
    }
    if (!unread.empty()) {
        text += "; could not read " + unread;
    }
    if (cutPacketLogEntries_ > 0) {
        text += "; " + CutEntriesText(cutPacketLogEntries_);
    }
    if (packetLogFailures_ > 0) {
        text += "; packet log not written: " + EscapeControlCharacters(packetLogFailure_.Text());
    }
    return text;
}

std::string LoadReport::SummaryText() const {
    std::string text;
    for (const FileReport& file : files_) {
        // Names come from the file system and the air: a control character
        // in them must not reach the terminal.
        text += EscapeControlCharacters(file.path) + ": ";
        // A file that failed before any frame gets only its failure line; one that failed later
        // also gets its counts, introduced as read up to the failure.
        if (file.CouldNotRead()) {
            text += "could not be read: " + EscapeControlCharacters(file.readFailure.Reason()) + "\n";
            if (file.frames == 0) continue;
            text += "  read up to the failure: ";
        }
        text += Counted(file.frames, "frame", "frames") + ", " +
                Counted(file.records, "telemetry record", "telemetry records") + ", " +
                Counted(file.timestamps, "time stamp", "time stamps") + StampsWithoutFrameText(file) + "\n";
        if (const std::string reasons = PassedOverReasons(file); !reasons.empty()) {
            text += "  passed over: " + reasons + "\n";
        }
    }
    text += "Source call signs:";
    if (callSigns_.empty()) text += " none";
    // The map orders call signs by byte value, and each entry is written as " SIGN count;".
    for (const auto& [callSign, count] : callSigns_) {
        text += " " + EscapeControlCharacters(callSign) + " " + std::to_string(count) + ";";
    }
    // Drops the ';' after the last entry, so " A 3; B 1;" becomes " A 3; B 1".
    if (!callSigns_.empty()) text.pop_back();
    text += "\n";
    if (cutPacketLogEntries_ > 0) {
        text += CutEntriesText(cutPacketLogEntries_) + "\n";
    }
    if (packetLogFailures_ > 0) {
        // packetLogFailures_ counts every failed frame, while the text shown is only the first
        // failure.
        text += "Packet log not written for " + Counted(packetLogFailures_, "frame", "frames") + ": " +
                EscapeControlCharacters(packetLogFailure_.Text()) + "\n";
    }
    return text;
}

}  // namespace pelorin
