#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/FrameDispatcher.h"
#include "telemetry/LoadReport.h"

namespace pelorin {

// How well a file's content fits one kind of input. Where several kinds
// fit a file, the stronger fit wins, and at equal strength the kind whose
// fitting line comes first: the readers' content tests are written so that
// no two kinds fit one file equally, whatever order they are listed in.
struct ContentFit {
    enum class Strength {
        // Its lines or objects have the kind's layout.
        Layout,
        // Besides, a line holds a frame of the satellite that only this
        // kind would give it (hex lines shaped like a server log's).
        SatelliteFrame,
        // Besides, a line is a telemetry line only this kind has (a server
        // log's telemetry header).
        TelemetryLine,
        // FENDs among the first bytes: a KISS capture, whatever text
        // stands before them. 0xC0 is no byte of UTF-8 text.
        Capture,
    };
    Strength strength = Strength::Layout;
    // The line, from 1, that shows the fit.
    std::int64_t line = 1;
};

// True when `fit` wins over `other`.
inline bool Outranks(const ContentFit& fit, const ContentFit& other) {
    if (fit.strength != other.strength) return fit.strength > other.strength;
    return fit.line < other.line;
}

// One kind of input file: how to recognise it and how to read it. Every
// reader hands its frames to the dispatcher, which alone decodes them.
struct CaptureReader {
    // Short and stable: the name the tool and the tests use.
    std::string_view name;
    // The entry of a file dialog's filter list for this kind.
    std::string_view dialogFilter;
    // How well the file's content fits this kind, reading as much of it as
    // that takes; nothing when it does not fit (or cannot be read).
    std::optional<ContentFit> (*looksLike)(const std::string& path);
    // Reads the file, frame by frame, into the dispatcher; a failure is
    // noted in the file's report.
    void (*read)(const std::string& path, FrameDispatcher& dispatcher, FileReport& file);

    // How many first bytes of a file a FEND is looked for in.
    static constexpr std::size_t kSniffLength = 4096;
};

}  // namespace pelorin
