#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/ArchiveCollector.h"
#include "archive/MissionArchive.h"
#include "capture/CaptureReader.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// What adding files to the archive came to.
struct FilesAdded {
    AddCounts counts;
    // The archive's first failure: the batches before it are kept.
    ArchiveResult added;
    // What reading the files came to: the files not read, with the reason,
    // and the frames passed over.
    LoadReport report;
    // The caller stopped it before the last file.
    bool stopped = false;
};

// Told before each file with its path; false stops before that file (the
// frames of the files read are still added).
using BeforeArchivedFile = std::function<bool(const std::string& path)>;

// Reads the files in the given order, each with `reader`, or with the reader
// its content calls for when `reader` is null, into a store of its own whose
// records go nowhere, and adds every frame to the archive as `collector`
// says, in its batches. Logs nothing: the files were logged when loaded.
FilesAdded AddFilesToArchive(MissionArchive& archive, const std::vector<std::string>& paths,
                             const CaptureReader* reader, const ArchiveCollector::Options& collector,
                             const BeforeArchivedFile& beforeFile = {});

}  // namespace pelorin
