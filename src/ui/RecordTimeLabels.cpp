/*
 * Keeps two labels showing the timestamp and board time of the document's shown record, and clears
 * both when no record is held at that position.
 */
#include "ui/RecordTimeLabels.h"

#include <QLabel>

#include "telemetry/TextHelpers.h"
#include "ui/Latin1Text.h"
#include "ui/TelemetryDocument.h"

namespace pelorin::ui {

RecordTimeLabels::RecordTimeLabels(const TelemetryDocument& document, QLabel& timestamp, QLabel& boardTime)
    : QObject(&timestamp), document_(document), timestamp_(timestamp), boardTime_(boardTime) {
    // A reset replaces the records, so the times are read again for the record shown now.
    connect(&document, &TelemetryDocument::recordsReset, this, [this] { ShowRecordTimes(document_.ShownRecord()); });
    connect(&document, &TelemetryDocument::shownRecordChanged, this, &RecordTimeLabels::ShowRecordTimes);
}

void RecordTimeLabels::ShowRecordTimes(int position) {
    if (!document_.HoldsRecord(position)) {
        timestamp_.clear();
        boardTime_.clear();
        return;
    }
    const TelemetryRecord& record = document_.Records().At(position);
    timestamp_.setText(Latin1(record.Timestamp));
    // The board time is the record's first value, turned into a date by UnixTimeToDate.
    boardTime_.setText(QString::fromStdString(UnixTimeToDate(record.Values[0])));
}

}  // namespace pelorin::ui
