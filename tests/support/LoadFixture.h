#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureLoad.h"
#include "support/TempFolder.h"
#include "synth/CaptureSynth.h"

namespace pelorin::test {

using synth::Bytes;

// A workspace and the report of one load, for the tests to look at.
struct LoadResult {
    std::unique_ptr<TelemetryWorkspace> workspace = std::make_unique<TelemetryWorkspace>();
    LoadReport report;

    const RecordStore& Store() const { return workspace->Store; }
    const SharedState& Shared() const { return workspace->Shared; }
    const FileReport& File(std::size_t index = 0) const { return report.Files().at(index); }
};

// Concatenates byte strings.
Bytes Join(std::initializer_list<Bytes> parts);

// Reads files into a fresh workspace, or into `workspace` when given.
// `reader` names the reader, as the registry does ("kiss", "server-log").
LoadResult LoadFiles(const std::vector<std::string>& paths, std::string_view reader, const std::string& packetLog = "",
                     std::unique_ptr<TelemetryWorkspace> workspace = nullptr);

// Writes the bytes as a capture into the folder and reads it.
LoadResult LoadCapture(const TempFolder& folder, const Bytes& capture, const std::string& packetLog = "");

}  // namespace pelorin::test
