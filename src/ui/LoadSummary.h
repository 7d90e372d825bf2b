#pragma once

#include <QString>

#include "telemetry/LoadReport.h"

namespace pelorin::ui {

// "1 record", "2 records": the count with the word that fits it.
QString Counted(qint64 count, const QString& singular, const QString& plural);

// What a load from the window gave, told three ways: a short line for the
// status line, the whole story on one line for its tooltip, and per file
// for the "Load Details" view.
class LoadSummary {
public:
    LoadSummary() = default;
    // `chosenFiles` files were to be read; fewer were when the user cancelled.
    // The frames went to the packet log at `packetLogPath`.
    LoadSummary(LoadReport report, int chosenFiles, bool cancelled, QString packetLogPath);

    bool IsEmpty() const { return chosenFiles_ == 0; }
    // "3 records loaded from 2 files", or with what went wrong:
    // "2 records from 1 of 2 files; 1 file could not be read".
    QString Short() const;
    // What the short line tells after the records and files: "; 1 file could
    // not be read; 5 frames passed over", or empty.
    QString Notes() const;
    // The short line's facts with every reason and path.
    QString Whole() const;
    // A paragraph per file: frames, records, time stamps, what was passed
    // over and why, why it could not be read; then the call signs and where
    // the packet log is.
    QString Details() const;

private:
    int ReadFiles() const;
    int UnreadFiles() const;
    QString CancelNote() const;

    LoadReport report_;
    int chosenFiles_ = 0;
    bool cancelled_ = false;
    QString packetLogPath_;
};

}  // namespace pelorin::ui
