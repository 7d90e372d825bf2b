#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "output/OutputConflict.h"
#include "telemetry/ChannelLimits.h"
#include "telemetry/TelemetryWorkspace.h"

namespace pelorin::ui {

// What the window shows: the workspace of the current load, the files it
// was read from, the selected channel, the record shown and the status
// line's text. Commands change it; the views only listen to its signals.
class TelemetryDocument : public QObject {
    Q_OBJECT

public:
    explicit TelemetryDocument(QObject* parent = nullptr);

    const TelemetryWorkspace& Workspace() const { return workspace_; }
    // For the readers that fill the store; they tell what they did with
    // NoteRecordsAppended.
    TelemetryWorkspace& Workspace() { return workspace_; }
    const RecordStore& Records() const { return workspace_.Store; }
    // The files of the current load, in reading order.
    const QStringList& LoadedFiles() const { return loadedFiles_; }
    int SelectedChannel() const { return selectedChannel_; }
    // The position the user stepped to; 0 when the store held no record.
    int ShownRecord() const { return shownRecord_; }
    bool HoldsRecord(int position) const;
    // The first of these outputs that is a file of the current load (or
    // another of them): an output must never overwrite a capture being shown.
    std::optional<OutputConflict> ConflictWithLoadedFiles(const std::vector<std::string>& outputs) const;
    const QString& StatusText() const { return statusText_; }
    // Records of a live pass that arrived after the one the user stepped back to.
    int NewerRecords() const { return newerRecords_; }
    bool Live() const { return live_; }
    // The limits the values are marked against; none until set.
    const LimitSet& Limits() const { return limits_; }
    // New limits (or none): limitsChanged.
    void SetLimits(LimitSet limits);

    // Empties the store for a load of `files`: recordsReset. The shown
    // position stays, so that a new load shows the same record when it has it.
    void BeginNewLoad(const QStringList& files);
    // Records first to last were added to the store: recordsAppended; a
    // shown position the store does not hold moves to the nearest record.
    // An empty range tells nothing.
    // While live, the newest record is shown as it arrives, unless the user
    // stepped back from it: then the shown record stays and NewerRecords grows.
    void NoteRecordsAppended(int first, int last);
    // The records first to last of a live pass that decodes into a store of
    // its own, copied to the same positions of this one (emptied by
    // BeginNewLoad when the pass began), with the pass's dump and last frame:
    // as NoteRecordsAppended. The shown load stays until a pass has a frame.
    void FollowPass(const TelemetryWorkspace& pass, int first, int last);
    // A live pass begins (records are appended as they arrive) or ends.
    void SetLive(bool live);
    // A channel from 0 to 62; every selection is told, also of the channel
    // already selected, for the chart to show all its records again.
    void SelectChannel(int channel);
    // Shows the record at `position`, brought into 1 to RecordCount (0 for
    // an empty store); told also when it stays, as its values may have changed.
    void ShowRecord(int position);
    // A message whose end matters: a path being read, a file written.
    void TellStatus(const QString& text);
    // A message read from its beginning: what a load gave.
    void TellSummary(const QString& text);

signals:
    void recordsReset();
    void recordsAppended(int first, int last);
    void selectedChannelChanged(int channel);
    void shownRecordChanged(int position);
    void statusChanged(const QString& text, bool fromBeginning);
    void limitsChanged();

private:
    TelemetryWorkspace workspace_;
    QStringList loadedFiles_;
    int selectedChannel_ = 0;
    // Where the record scroll bar stands before anything is loaded.
    int shownRecord_ = 1;
    QString statusText_;
    bool live_ = false;
    int newerRecords_ = 0;
    LimitSet limits_;
};

}  // namespace pelorin::ui
