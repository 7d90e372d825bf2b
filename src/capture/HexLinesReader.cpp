#include "capture/HexLinesReader.h"

#include <optional>
#include <string_view>
#include <vector>

#include "capture/CaptureReader.h"
#include "capture/HexText.h"
#include "capture/NetworkFrames.h"
#include "capture/ServerLogReader.h"
#include "capture/TextLineReader.h"
#include "telemetry/InputFile.h"
#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

constexpr std::string_view kBlank = " \t";
// The destination and source addresses, without a command byte.
constexpr std::size_t kAddressesLength = 14;
constexpr std::size_t kSourceOffset = 7;

struct HexLine {
    std::int64_t receivedAt;
    std::string_view hex;
    // The time was a server log's stamp and a space.
    bool serverLogShape;
};

std::string_view TrimEnd(std::string_view text) {
    const std::size_t last = text.find_last_not_of(kBlank);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// The hex is the text after the last space or "|": hex digits have neither.
std::optional<HexLine> ParseHexLine(std::string_view line) {
    line = TrimEnd(line);
    const std::size_t separator = line.find_last_of(" \t|");
    if (separator == std::string_view::npos) return HexLine{NetworkFrames::kNoTime, line, false};
    const std::string_view time = TrimEnd(line.substr(0, separator));
    const auto receivedAt = ParseUtcMicroseconds(time);
    if (!receivedAt) return std::nullopt;
    const bool serverLogShape = time.size() == kTimestampTextLength && separator == kTimestampTextLength;
    return HexLine{*receivedAt, line.substr(separator + 1), serverLogShape};
}

bool IsFrameOfTheSatellite(std::string_view hex) {
    std::vector<std::uint8_t> addresses;
    if (hex.size() < 2 * kAddressesLength || !AppendHexBytes(hex.substr(0, 2 * kAddressesLength), addresses)) {
        return false;
    }
    char characters[6];
    return SourceCallSignView(std::span(addresses).subspan(kSourceOffset, 6), characters) == kTelemetrySource;
}

// Lines shaped like a server log's are hex lines only by what they hold.
bool HoldsFramesOfTheSatellite(const std::vector<HexLine>& lines) {
    bool satellite = false;
    for (const HexLine& line : lines) {
        if (line.hex.starts_with(kServerLogTelemetryHeader)) return false;
        satellite = satellite || IsFrameOfTheSatellite(line.hex);
    }
    return satellite;
}

}  // namespace

bool LooksLikeHexLines(std::span<const std::uint8_t> head) {
    std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    // A last line cut by the end of the head is not judged.
    if (head.size() >= CaptureReader::kSniffLength) text = text.substr(0, text.rfind('\n') + 1);
    std::vector<HexLine> lines;
    while (!text.empty()) {
        const std::size_t lineFeed = text.find('\n');
        std::string_view line = text.substr(0, lineFeed);
        text.remove_prefix(lineFeed == std::string_view::npos ? text.size() : lineFeed + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (TrimEnd(line).empty()) continue;
        const auto parsed = ParseHexLine(line);
        // Only the first line decides; a bad one later is counted when read.
        if (parsed && IsHexBytes(parsed->hex)) {
            lines.push_back(*parsed);
        } else if (lines.empty()) {
            return false;
        }
    }
    if (lines.empty()) return false;
    return !lines.front().serverLogShape || HoldsFramesOfTheSatellite(lines);
}

void ReadHexLines(const std::string& path, FrameDispatcher& dispatcher, FileReport& file) {
    ReadNetworkExport(path, dispatcher, file, [](InputFile& input, NetworkFrames& frames) {
        TextLineReader lines(input);
        while (const auto line = lines.Next()) {
            if (!line->overlong && TrimEnd(line->text).empty()) continue;
            const auto parsed = line->overlong ? std::nullopt : ParseHexLine(line->text);
            if (!parsed || !frames.Add(parsed->receivedAt, parsed->hex, {})) {
                frames.PassOverLine(line->number);
            }
        }
    });
}

}  // namespace pelorin
