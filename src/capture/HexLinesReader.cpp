#include "capture/HexLinesReader.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "capture/HexText.h"
#include "capture/NetworkFrames.h"
#include "capture/TextLineReader.h"
#include "telemetry/InputFile.h"
#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

// The destination and source addresses, without a command byte.
constexpr std::size_t kAddressesLength = 14;
constexpr std::size_t kSourceOffset = 7;

struct HexLine {
    std::int64_t receivedAt;
    std::string_view hex;
    // The time was a server log's stamp ("YYYY-MM-DD HH:MM:SS") and a blank.
    bool serverLogShape;
    // The time and the hex stood on either side of "|", as in a SatNOGS export.
    bool barSeparated;
};

// The hex is the text after the last space or "|": hex digits have neither.
std::optional<HexLine> ParseHexLine(std::string_view line) {
    line = Trim(line, kBlanks);
    const std::size_t separator = line.find_last_of(" \t|");
    if (separator == std::string_view::npos) return HexLine{NetworkFrames::kNoTime, line, false, false};
    const std::string_view time = TrimEnd(line.substr(0, separator), kBlanks);
    const auto receivedAt = ParseUtcMicroseconds(time);
    if (!receivedAt) return std::nullopt;
    const bool barSeparated = line[separator] == '|';
    const bool serverLogShape = time.size() == kTimestampTextLength && separator == kTimestampTextLength &&
                                time[10] == ' ' && !barSeparated;
    return HexLine{*receivedAt, line.substr(separator + 1), serverLogShape, barSeparated};
}

bool IsFrameOfTheSatellite(std::string_view hex) {
    std::vector<std::uint8_t> addresses;
    if (hex.size() < 2 * kAddressesLength || !AppendHexBytes(hex.substr(0, 2 * kAddressesLength), addresses)) {
        return false;
    }
    char characters[6];
    return SourceCallSignView(std::span(addresses).subspan(kSourceOffset, 6), characters) == kTelemetrySource;
}

std::optional<HexLine> ParseFrameLine(std::string_view line) {
    const auto parsed = ParseHexLine(line);
    if (!parsed || !IsHexBytes(parsed->hex)) return std::nullopt;
    return parsed;
}

// Comments, as some decoders write them before their frames.
bool IsCommentLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(kBlanks);
    return first != std::string_view::npos && line[first] == '#';
}

}  // namespace

std::optional<ContentFit> LooksLikeHexLines(const std::string& path) {
    InputFile input(path);
    if (!input.Ok()) return std::nullopt;
    TextLineReader lines(input);
    int unfit = 0;
    bool serverLogShaped = false;
    while (const auto line = lines.Next()) {
        if (!line->overlong && (IsBlankLine(line->text) || IsCommentLine(line->text))) continue;
        const auto parsed = line->overlong ? std::nullopt : ParseFrameLine(line->text);
        // A time and the hex either side of "|" is a SatNOGS export's line.
        if (parsed && !parsed->barSeparated && !parsed->serverLogShape) {
            return ContentFit{ContentFit::Strength::Layout, line->number};
        }
        // Lines shaped like a server log's are hex lines by what they hold:
        // a frame of the satellite, which a server log names otherwise. It
        // may stand anywhere after other stations' frames.
        if (parsed && parsed->serverLogShape) {
            serverLogShaped = true;
            if (IsFrameOfTheSatellite(parsed->hex)) {
                return ContentFit{ContentFit::Strength::SatelliteFrame, line->number};
            }
        } else if (!serverLogShaped && (line->overlong || ++unfit > kMaxLeadingUnfitLines)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void ReadHexLines(const std::string& path, FrameDispatcher& dispatcher, FileReport& file) {
    ReadNetworkExport(path, dispatcher, file, [](InputFile& input, NetworkFrames& frames) {
        TextLineReader lines(input);
        while (const auto line = lines.Next()) {
            if (!line->overlong && (TrimEnd(line->text, kBlanks).empty() || IsCommentLine(line->text))) continue;
            const auto parsed = line->overlong ? std::nullopt : ParseHexLine(line->text);
            if (!parsed || !frames.Add(parsed->receivedAt, parsed->hex, {})) {
                frames.PassOverLine(line->number);
            }
        }
    });
}

}  // namespace pelorin
