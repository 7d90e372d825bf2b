#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "FuzzCheck.h"
#include "capture/CaptureReader.h"
#include "capture/FrameDispatcher.h"
#include "telemetry/FrameDump.h"
#include "telemetry/PacketLog.h"

namespace pelorin::fuzz {

// The input as a file in memory (memfd), for the readers that take a path:
// its /proc/self/fd name opens it anew, from its start, as a regular file.
// No disk is written, so a run costs what the reader costs.
class InputInMemory {
public:
    explicit InputInMemory(std::string_view name) : fd_(::memfd_create(std::string(name).c_str(), MFD_CLOEXEC)) {
        FUZZ_CHECK(fd_ >= 0);
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~InputInMemory() { ::close(fd_); }
    InputInMemory(const InputInMemory&) = delete;
    InputInMemory& operator=(const InputInMemory&) = delete;

    const std::string& Write(std::string_view bytes) {
        FUZZ_CHECK(::ftruncate(fd_, 0) == 0);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            FUZZ_CHECK(count > 0);
            done += static_cast<std::size_t>(count);
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

// Every line end a reader may go by (LF, CR LF or CR) counted as one: no
// line number a reader tells can be above this.
inline std::int64_t MostLines(std::string_view text) {
    return 1 + static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n') +
                                         std::count(text.begin(), text.end(), '\r'));
}

// Reads `text` from `path` with a network export reader and its content
// test, and checks what a report of such a read must hold: every frame
// or line counted once, lines named within the file, records in time order.
inline void CheckNetworkExportRead(const std::string& path, std::string_view text, const CaptureReader& reader,
                                   std::int64_t mostCounted) {
    const std::int64_t mostLines = MostLines(text);
    if (const auto fit = reader.looksLike(path)) FUZZ_CHECK(fit->line >= 1 && fit->line <= mostLines);

    static TelemetryWorkspace workspace;
    workspace.Store.Reset();
    ClearDump(workspace.Shared);
    LoadReport report;
    PacketLog noLog("");
    FrameDecoder decoder(workspace, noLog, report);
    FrameDispatcher dispatcher(workspace, decoder, report);
    FileReport& file = report.BeginFile(path);
    reader.read(path, dispatcher, file);

    FUZZ_CHECK(file.readFailure.Ok());
    FUZZ_CHECK(file.records == workspace.Store.RecordCount());
    FUZZ_CHECK(file.frames <= mostCounted);
    FUZZ_CHECK(file.records + file.PassedOverFrames() <= file.frames);
    FUZZ_CHECK(file.timestamps <= file.frames - file.malformedLines - file.duplicateFrames);
    FUZZ_CHECK(file.malformedLineNumbers.size() ==
               std::min<std::size_t>(static_cast<std::size_t>(file.malformedLines), FileReport::kMaxListedLines));
    std::int64_t previousLine = 1;
    for (const std::int64_t line : file.malformedLineNumbers) {
        FUZZ_CHECK(line >= previousLine && line <= mostLines);
        previousLine = line;
    }
    // Network frames carry no KISS command byte; the dump shows them with
    // the 0 put before them, up to the source's call sign at least.
    CheckRecordsAgainstDump(workspace, file, FrameDispatcher::kAddressedFrameLength * 3);
    // Records in time order: stamps of one layout, so in text order too.
    std::string_view previousStamp;
    for (std::int32_t position = 1; position <= workspace.Store.RecordCount(); ++position) {
        const TelemetryRecord& record = workspace.Store.At(position);
        FUZZ_CHECK(!record.Source.empty());
        if (record.Timestamp.empty()) continue;
        FUZZ_CHECK(std::string_view(record.Timestamp) >= previousStamp);
        previousStamp = record.Timestamp;
    }
}

}  // namespace pelorin::fuzz
