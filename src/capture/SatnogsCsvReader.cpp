/*
 * Reads SatNOGS "|"-separated exports line by line into a NetworkFrames holder, by way of
 * ReadNetworkExport. ParseCsvLine gives the time, hex and station of a line. IsHeaderLine lets a
 * first line of names pass without a count, and IsFrameLine lets the sniffer check that a line
 * fits this layout.
 */
#include "capture/SatnogsCsvReader.h"

#include <optional>
#include <string_view>

#include "capture/HexText.h"
#include "capture/NetworkFrames.h"
#include "capture/TextLineReader.h"
#include "telemetry/InputFile.h"
#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

struct CsvLine {
    std::int64_t receivedAt;
    std::string_view hex;
    std::string_view station;
};

// Splits on "|", wherever it stands: the fields have no fixed widths, and
// blanks around them are no part of them.
std::optional<CsvLine> ParseCsvLine(std::string_view line) {
    // At most four fields are taken. A bar after the fourth field starts a fifth, which the check
    // at the loop's top rejects.
    std::string_view fields[4];
    std::size_t fieldCount = 0;
    for (std::size_t begin = 0;;) {
        if (fieldCount == 4) return std::nullopt;
        const std::size_t bar = line.find('|', begin);
        // With no bar left, the substr takes the rest of the line.
        fields[fieldCount++] = Trim(line.substr(begin, bar == std::string_view::npos ? bar : bar - begin), kBlanks);
        if (bar == std::string_view::npos) break;
        begin = bar + 1;
    }
    // A two-field line leaves fields[3] empty, so its frame is added with the empty station name.
    if (fieldCount != 2 && fieldCount != 4) return std::nullopt;
    const auto receivedAt = ParseUtcMicroseconds(fields[0]);
    if (!receivedAt) return std::nullopt;
    return CsvLine{*receivedAt, fields[1], fields[3]};
}

bool IsFrameLine(std::string_view line) {
    const auto parsed = ParseCsvLine(line);
    return parsed && IsHexBytes(parsed->hex);
}

// A first line of names ("timestamp|frame|...") holds no frame to count.
bool IsHeaderLine(std::string_view line) {
    // The first field may hold only letters, "_" and spaces, so "timestamp|frame" fits. A time
    // holds digits and never fits.
    const std::string_view first = Trim(line.substr(0, line.find('|')), kBlanks);
    return !first.empty() && line.find('|') != std::string_view::npos &&
           first.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_ ") == std::string_view::npos;
}

}  // namespace

std::optional<ContentFit> LooksLikeSatnogsCsv(const std::string& path) {
    const auto line = FindFirstFittingLine(path, IsFrameLine);
    if (!line) return std::nullopt;
    return ContentFit{ContentFit::Strength::Layout, *line};
}

void ReadSatnogsCsv(const std::string& path, FrameDispatcher& dispatcher, FileReport& file) {
    ReadNetworkExport(path, dispatcher, file, [](InputFile& input, NetworkFrames& frames) {
        TextLineReader lines(input);
        bool firstText = true;
        while (const auto line = lines.Next()) {
            // Blank lines are skipped without a count. An overlong line is never tested for
            // blanks, so it is always counted.
            if (!line->overlong && IsBlankLine(line->text)) continue;
            // Only the first line that is not blank can be a header.
            const bool header = firstText && !line->overlong && IsHeaderLine(line->text);
            firstText = false;
            if (header) continue;
            const auto parsed = line->overlong ? std::nullopt : ParseCsvLine(line->text);
            // A line with a bad time, the wrong number of fields or hex that is not whole bytes is
            // counted with its number.
            if (!parsed || !frames.Add(parsed->receivedAt, parsed->hex, parsed->station)) {
                frames.PassOverLine(line->number);
            }
        }
    });
}

}  // namespace pelorin
