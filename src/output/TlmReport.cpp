/*
 * Lays out one record's value texts as a fixed-width text report: a title, a rule of equals signs
 * as long as the title, then two channels per line, each as padded name, value and unit columns
 * with a separator between the two.
 */
#include "output/TlmReport.h"

#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

constexpr std::size_t kNameWidth = 42;
constexpr std::size_t kValueWidth = 10;
constexpr std::size_t kUnitWidth = 10;
constexpr std::size_t kLastUnitWidth = 8;
constexpr std::string_view kSeparator = " |  ";
constexpr std::size_t kLastPairStart = 60;

std::string ChannelCells(std::size_t channel, const std::string& valueText, std::size_t unitWidth) {
    const ChannelInfo& info = ChannelTable::At(channel);
    return PadRight(info.name, kNameWidth) + PadRight(valueText, kValueWidth) + PadRight(info.unit, unitWidth);
}

}  // namespace

std::string TlmReportText(const std::array<std::string, kChannelCount>& valueTexts) {
    std::string report(kTlmTitleLine);
    report += "\r\n";
    report += std::string(kTlmTitleLine.size(), '=');
    report += "\r\n\r\n";
    // Channel 62 has no partner and is not in the report.
    for (std::size_t channel = 0; channel <= kLastPairStart; channel += 2) {
        // The channels taken are 0, 2, ... 60 with their partners, so 31 lines; the right-hand
        // channel gets the narrower unit column, kLastUnitWidth, since it ends the line.
        report += ChannelCells(channel, valueTexts[channel], kUnitWidth);
        report += kSeparator;
        report += ChannelCells(channel + 1, valueTexts[channel + 1], kLastUnitWidth);
        report += "\r\n";
    }
    return report;
}

}  // namespace pelorin
