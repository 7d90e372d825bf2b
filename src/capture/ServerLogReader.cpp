#include "capture/ServerLogReader.h"

#include <vector>

#include "capture/FrameDispatcher.h"
#include "capture/TextLineReader.h"
#include "telemetry/InputFile.h"
#include "telemetry/KissFraming.h"
#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

constexpr std::size_t kHexStart = 20;

// Undoes the escapes pair by pair: DB DD gives DB, DB DC gives C0, and the
// pair after a replaced DB never starts another escape. A lone character
// left at the end is dropped.
std::string UnescapeHexPairs(std::string_view hex) {
    std::string pairs;
    pairs.reserve(hex.size());
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const std::string_view pair = hex.substr(i, 2);
        if (pair == "DB" && i + 3 < hex.size()) {
            const std::string_view next = hex.substr(i + 2, 2);
            if (next == "DD" || next == "DC") {
                pairs += next == "DD" ? "DB" : "C0";
                i += 2;
                continue;
            }
        }
        pairs += pair;
    }
    return pairs;
}

// The frame as a capture would hold it: command byte 0, then the pairs.
std::vector<std::uint8_t> FrameFromPairs(std::string_view pairs) {
    std::vector<std::uint8_t> frame;
    frame.reserve(pairs.size() / 2 + 1);
    frame.push_back(kKissDataCommand);
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        frame.push_back(static_cast<std::uint8_t>(HexToLong(pairs.substr(i, 2))));
    }
    return frame;
}

// A 19-character stamp "YYYY-MM-DD HH:MM:SS", one separator and hex
// digits. A stamp, "|" and hex is a SatNOGS export's line.
bool IsServerLogLine(std::string_view line) {
    if (line.size() <= kHexStart || line[10] != ' ' || line[kTimestampTextLength] == '|') return false;
    return ParseUtcMicroseconds(line.substr(0, kTimestampTextLength)) &&
           line.find_first_not_of("0123456789ABCDEFabcdef", kHexStart) == std::string_view::npos;
}

void TakeLine(std::string_view line, FrameDispatcher& dispatcher) {
    const std::string_view timestamp = line.substr(0, kTimestampTextLength);
    const std::string pairs = UnescapeHexPairs(line.size() > kHexStart ? line.substr(kHexStart) : std::string_view());
    const std::vector<std::uint8_t> frame = pairs.empty() ? std::vector<std::uint8_t>() : FrameFromPairs(pairs);
    // Upper-case hex digits are part of the header: the text decides.
    const FrameForm form = std::string_view(pairs).starts_with(kServerLogTelemetryHeader)
                               ? FrameForm::ServerLogTelemetry
                               : FrameForm::ServerLogOther;
    dispatcher.TakeFrame({frame, frame.size(), timestamp, form});
}

}  // namespace

std::optional<ContentFit> LooksLikeServerLog(const std::string& path) {
    InputFile input(path);
    if (!input.Ok()) return std::nullopt;
    TextLineReader lines(input);
    std::optional<ContentFit> fit;
    // Every line of a server log is read as a frame: its first line must be
    // one. A telemetry line settles it wherever it stands: other stations'
    // frames may fill the start of a log.
    while (const auto line = lines.Next()) {
        if (line->overlong || !IsServerLogLine(line->text)) {
            if (!fit && (line->overlong || !IsBlankLine(line->text))) break;
            continue;
        }
        if (!fit) fit = ContentFit{ContentFit::Strength::Layout, line->number};
        if (line->text.substr(kHexStart).starts_with(kServerLogTelemetryHeader)) {
            fit->strength = ContentFit::Strength::TelemetryLine;
            return fit;
        }
    }
    return fit;
}

void ReadServerLog(const std::string& path, FrameDispatcher& dispatcher, FileReport& file) {
    dispatcher.BeginFile(file);
    InputFile input(path);
    if (!input.Ok()) {
        file.NoteReadFailure(input.Status());
        return;
    }
    // A log still being written ends in half a line: it is not read.
    TextLineReader lines(input, TextLineReader::UnendedLastLine::Dropped);
    while (const auto line = lines.Next()) {
        if (line->overlong) {
            // Counted as a frame passed over, never held.
            ++file.frames;
            ++file.overlongLines;
        } else {
            TakeLine(line->text, dispatcher);
        }
    }
    if (!input.Status().Ok()) {
        file.NoteReadFailure(input.Status());
    }
}

}  // namespace pelorin
