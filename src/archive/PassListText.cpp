#include "archive/PassListText.h"

#include "telemetry/JsonText.h"
#include "telemetry/Utf8Text.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

std::string IsoTimeOfMs(std::int64_t timeMs) { return IsoTimeOfStamp(StampOfMicroseconds(timeMs * 1000)); }

}  // namespace

std::string PassTableLine(const PassSummary& pass) {
    std::string line = IsoTimeOfMs(pass.startMs) + "  " + IsoTimeOfMs(pass.endMs) + "  " + std::to_string(pass.records);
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
