#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// One kind of input file: how to recognise it and how to read it. Every
// reader hands its frames to the dispatcher, which alone decodes them.
struct CaptureReader {
    // Short and stable: the name the tool and the tests use.
    std::string_view name;
    // The entry of a file dialog's filter list for this kind.
    std::string_view dialogFilter;
    // True when the first bytes of a file (up to kSniffLength) look like
    // this kind.
    bool (*looksLike)(std::span<const std::uint8_t> head);
    // Reads the file, frame by frame, into the dispatcher; a failure is
    // noted in the file's report.
    void (*read)(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

    static constexpr std::size_t kSniffLength = 4096;
};

}  // namespace pelorin
