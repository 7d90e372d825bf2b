#pragma once

#include <QString>

#include "link/LinkTarget.h"

namespace pelorin::ui {

// What "Connect to TNC…" asks for: where the TNC serves KISS, and the file
// the pass is recorded to.
struct TncConnection {
    link::LinkTarget target;
    // Off: the pass is shown but not recorded.
    bool record = true;
    QString recordingsFolder;
    // The file's name in the recordings folder.
    QString recordingName;

    QString RecordingPath() const {
        return record && !recordingName.isEmpty() ? recordingsFolder + QLatin1Char('/') + recordingName : QString();
    }
};

}  // namespace pelorin::ui
