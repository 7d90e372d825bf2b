#include "capture/SatnogsCsvReader.h"

#include <optional>
#include <string_view>

#include "capture/CaptureReader.h"
#include "capture/HexText.h"
#include "capture/NetworkFrames.h"
#include "capture/TextLineReader.h"
#include "telemetry/InputFile.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

struct CsvLine {
    std::int64_t receivedAt;
    std::string_view hex;
    std::string_view station;
};

// Splits on "|", wherever it stands: the fields have no fixed widths.
std::optional<CsvLine> ParseCsvLine(std::string_view line) {
    std::string_view fields[4];
    std::size_t fieldCount = 0;
    for (std::size_t begin = 0;;) {
        if (fieldCount == 4) return std::nullopt;
        const std::size_t bar = line.find('|', begin);
        fields[fieldCount++] = line.substr(begin, bar == std::string_view::npos ? bar : bar - begin);
        if (bar == std::string_view::npos) break;
        begin = bar + 1;
    }
    if (fieldCount != 2 && fieldCount != 4) return std::nullopt;
    const auto receivedAt = ParseUtcMicroseconds(fields[0]);
    if (!receivedAt) return std::nullopt;
    return CsvLine{*receivedAt, fields[1], fields[3]};
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

bool LooksLikeSatnogsCsv(std::span<const std::uint8_t> head) {
    std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    const std::size_t lineFeed = text.find('\n');
    // A head without LF is a whole file only when it is shorter than a head.
    if (lineFeed == std::string_view::npos && head.size() >= CaptureReader::kSniffLength) return false;
    std::string_view line = text.substr(0, lineFeed);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto parsed = ParseCsvLine(line);
    return parsed && IsHexBytes(parsed->hex);
}

void ReadSatnogsCsv(const std::string& path, FrameDispatcher& dispatcher, FileReport& file) {
    ReadNetworkExport(path, dispatcher, file, [](InputFile& input, NetworkFrames& frames) {
        TextLineReader lines(input);
        while (const auto line = lines.Next()) {
            if (!line->overlong && IsBlank(line->text)) continue;
            const auto parsed = line->overlong ? std::nullopt : ParseCsvLine(line->text);
            if (!parsed || !frames.Add(parsed->receivedAt, parsed->hex, parsed->station)) {
                frames.PassOverLine(line->number);
            }
        }
    });
}

}  // namespace pelorin
