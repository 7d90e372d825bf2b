/*
 * Holds the state the window's views read and tells them of each change through signals. A load
 * begins with BeginNewLoad. Readers then fill the workspace's store and report the ranges they
 * added with NoteRecordsAppended, or FollowPass copies in a live pass that decodes into its own
 * workspace. ShowRecord keeps the shown position inside the store. live_ and newerRecords_ track
 * whether a live pass is followed or the user stepped back from it. The channel, limits and status
 * setters only store their value and signal.
 */
#include "ui/TelemetryDocument.h"

#include <QFileInfo>
#include <algorithm>

#include "telemetry/ChannelTable.h"
#include "ui/LocalPath.h"

namespace pelorin::ui {

TelemetryDocument::TelemetryDocument(QObject* parent) : QObject(parent) {}

// Positions count from 1, so 0 and anything past RecordCount are not held.
bool TelemetryDocument::HoldsRecord(int position) const { return position >= 1 && position <= Records().RecordCount(); }

void TelemetryDocument::BeginNewLoad(const QStringList& files) {
    workspace_.BeginNewLoad();
    loadedFiles_ = files;
    emit recordsReset();
}

void TelemetryDocument::NoteRecordsAppended(int first, int last) {
    if (last < first) return;
    // Example: live with record 10 shown, records 11 to 12 arrive; 10 >= 10, so record 12 is
    // shown. With record 8 shown, the view stays and NewerRecords grows by 2. A range starting at
    // 1 is always followed, whatever position an earlier load left.
    const bool followNewest = live_ && (first == 1 || shownRecord_ >= first - 1);
    if (live_ && !followNewest) newerRecords_ += last - first + 1;
    // Signalled before any shownRecordChanged, so the views already know the new records when the
    // shown one moves.
    emit recordsAppended(first, last);
    if (followNewest) {
        ShowRecord(last);
    } else if (!HoldsRecord(shownRecord_)) {
        // A position the store lacks, such as 0 or one kept from a longer earlier load, is clamped
        // by ShowRecord. Otherwise the shown record is not signalled again.
        ShowRecord(shownRecord_);
    }
}

void TelemetryDocument::FollowPass(const TelemetryWorkspace& pass, int first, int last) {
    // Records are appended one by one, landing at the same positions only if this store holds
    // first - 1 records. A null from Append stops the copy.
    for (int position = std::max(first, 1); position <= last; ++position) {
        TelemetryRecord* record = workspace_.Store.Append();
        if (record == nullptr) break;
        *record = pass.Store.At(position);
    }
    SharedState& shared = workspace_.Shared;
    shared.FrameTimestamp = pass.Shared.FrameTimestamp;
    shared.FrameSource = pass.Shared.FrameSource;
    shared.FrameStations = pass.Shared.FrameStations;
    shared.FrameHexLine = pass.Shared.FrameHexLine;
    shared.FrameText = pass.Shared.FrameText;
    // Both dumps began empty with the pass. Its lines only grow, so only
    // those beyond this dump's are copied; once the pass's dump is full, its
    // last line, the count of frames left out, is rewritten as frames come.
    const SharedState& passShared = pass.Shared;
    // Example: this dump holds 500 characters and the pass's 800, so 500 are kept and 300
    // appended. If the pass left frames out and its lines end at 450, only 450 are kept, so the
    // rewritten count line is taken from the pass.
    std::size_t kept = std::min(shared.DumpText.size(), passShared.DumpText.size());
    if (passShared.DumpFramesLeftOut > 0) kept = std::min(kept, passShared.DumpLinesLength);
    shared.DumpText.resize(kept);
    shared.DumpText.append(passShared.DumpText, kept);
    // Marks are only added to, never rewritten, so the ones already copied stay.
    const std::size_t marksKept = std::min(shared.DumpMarks.size(), passShared.DumpMarks.size());
    shared.DumpMarks.resize(marksKept);
    shared.DumpMarks.insert(shared.DumpMarks.end(), passShared.DumpMarks.begin() + marksKept, passShared.DumpMarks.end());
    shared.DumpFramesLeftOut = passShared.DumpFramesLeftOut;
    shared.DumpLinesLength = passShared.DumpLinesLength;
    // Told after the copy, so the views read the pass's dump and frame together with its records.
    NoteRecordsAppended(first, last);
}

void TelemetryDocument::SetLive(bool live) {
    live_ = live;
    // Cleared both when a pass starts and when it ends.
    newerRecords_ = 0;
}

void TelemetryDocument::SelectChannel(int channel) {
    // An out-of-range channel is ignored and nothing is signalled.
    if (channel < 0 || channel >= static_cast<int>(kChannelCount)) return;
    selectedChannel_ = channel;
    emit selectedChannelChanged(channel);
}

void TelemetryDocument::ShowRecord(int position) {
    const int count = Records().RecordCount();
    // Example: with 40 records, 55 becomes 40 and 0 becomes 1; an empty store gives 0.
    shownRecord_ = count == 0 ? 0 : std::clamp(position, 1, count);
    // Back at the newest record: a live pass is followed again.
    if (shownRecord_ == count) newerRecords_ = 0;
    emit shownRecordChanged(shownRecord_);
}

void TelemetryDocument::SetLimits(LimitSet limits) {
    limits_ = std::move(limits);
    emit limitsChanged();
}

void TelemetryDocument::TellStatus(const QString& text) {
    statusText_ = text;
    emit statusChanged(text, false);
}

void TelemetryDocument::TellSummary(const QString& text) {
    statusText_ = text;
    // Stores the same text as TellStatus; only the flag differs, telling the views to show the
    // text from its start.
    emit statusChanged(text, true);
}

std::optional<OutputConflict> TelemetryDocument::ConflictWithLoadedFiles(const std::vector<std::string>& outputs) const {
    std::vector<std::string> inputs;
    // Absolute, so that a capture named "-" is not taken for standard output.
    for (const QString& path : loadedFiles_) inputs.push_back(LocalPath(QFileInfo(path).absoluteFilePath()));
    return FindOutputConflict(inputs, outputs);
}

}  // namespace pelorin::ui
