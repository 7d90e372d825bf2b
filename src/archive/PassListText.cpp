/*
 * Turns pass summaries into text: the window's row texts, the table and JSON lines, and an export
 * name built from a start time. Millisecond times are scaled to microseconds for the UTC
 * formatters. Station and origin names have control characters escaped and are joined with "; ".
 */
#include "archive/PassListText.h"

#include <algorithm>

#include "telemetry/JsonText.h"
#include "telemetry/Utf8Text.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

std::string IsoTimeOfMs(std::int64_t timeMs) { return IsoTimeOfStamp(StampOfMicroseconds(timeMs * 1000)); }

std::string TwoDigits(std::int64_t number) { return (number < 10 ? "0" : "") + std::to_string(number); }

std::string DurationText(std::int64_t ms) {
    // Negative durations count as zero. 3,723,000 ms is 3723 s, over an hour, giving "1:02:03";
    // 725,000 ms is 725 s, giving "12:05" with the minutes unpadded.
    const std::int64_t seconds = std::max<std::int64_t>(0, ms) / 1000;
    const std::int64_t hours = seconds / 3600;
    const std::string minutesAndSeconds = TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
    if (hours > 0) return std::to_string(hours) + ":" + minutesAndSeconds;
    return std::to_string(seconds / 60) + ":" + TwoDigits(seconds % 60);
}

std::string_view OriginWord(ReceptionOrigin origin) {
    switch (origin) {
        case ReceptionOrigin::CaptureFile:
            return "file";
        case ReceptionOrigin::NetworkExport:
            return "export";
        case ReceptionOrigin::LiveLink:
            return "live";
        case ReceptionOrigin::Upload:
            return "upload";
    }
    // Reached only for a value outside the four kinds named above.
    return "?";
}

}  // namespace

PassRowTexts PassRowTextsOf(const PassSummary& pass) {
    PassRowTexts row;
    row.start = StampOfMicroseconds(pass.startMs * 1000);
    row.end = StampOfMicroseconds(pass.endMs * 1000);
    row.duration = DurationText(pass.endMs - pass.startMs);
    row.records = std::to_string(pass.records);
    for (std::size_t i = 0; i < pass.stations.size(); ++i) {
        if (i > 0) row.stations += "; ";
        row.stations += EscapeControlCharacters(pass.stations[i]);
    }
    for (std::size_t i = 0; i < pass.origins.size(); ++i) {
        if (i > 0) row.origins += "; ";
        row.origins += OriginWord(pass.origins[i].kind);
        row.origins += ' ';
        row.origins += EscapeControlCharacters(pass.origins[i].name);
    }
    return row;
}

std::string PassExportName(std::int64_t startMs) {
    std::string name = "pass-" + StampOfMicroseconds(startMs * 1000);
    // Spaces become '-' and colons are removed, so the stamp can stand in a file name.
    std::replace(name.begin(), name.end(), ' ', '-');
    name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
    return name;
}

std::string PassTableLine(const PassSummary& pass) {
    std::string line = IsoTimeOfMs(pass.startMs) + "  " + IsoTimeOfMs(pass.endMs) + "  " + std::to_string(pass.records);
    // Pads the record count to a column nine wide with at least two spaces: one digit gets 8
    // spaces, seven or more digits get 2.
    line.append(std::max<std::size_t>(2, 9 - std::min<std::size_t>(9, std::to_string(pass.records).size())), ' ');
    for (std::size_t i = 0; i < pass.stations.size(); ++i) {
        if (i > 0) line += "; ";
        line += EscapeControlCharacters(pass.stations[i]);
    }
    line += '\n';
    return line;
}

std::string PassJsonLine(const PassSummary& pass) {
    std::string line = "{\"start\":\"" + IsoTimeOfMs(pass.startMs) + "\",\"end\":\"" + IsoTimeOfMs(pass.endMs) +
                       "\",\"records\":" + std::to_string(pass.records) + ",\"stations\":[";
    for (std::size_t i = 0; i < pass.stations.size(); ++i) {
        if (i > 0) line += ',';
        AppendJsonString(line, pass.stations[i], true);
    }
    line += "]}\n";
    return line;
}

}  // namespace pelorin
