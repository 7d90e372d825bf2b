#include "output/TableCsvWriter.h"

#include <charconv>
#include <cmath>
#include <numeric>
#include <string_view>

#include "telemetry/ChannelTable.h"
#include "telemetry/DisplayText.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

// Most cells of a record take under twelve characters with their ",".
constexpr std::size_t kTypicalLineLength = kChannelCount * 12 + 40;
// Doubles up to here hold every whole number exactly.
constexpr double kLargestExactWhole = 9007199254740992.0;

void AppendCell(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

bool IsNamedState(std::size_t channel) {
    const DisplayKind kind = ChannelTable::At(channel).kind;
    return kind != DisplayKind::TwoDecimals && kind != DisplayKind::Integer;
}

void AppendValueCell(std::string& out, std::size_t channel, double value) {
    if (IsNamedState(channel)) {
        if (const auto text = ChannelDisplayText(channel, value, '.')) {
            // The polarity's signs stand in the box with a space before each.
            const std::size_t first = text->find_first_not_of(' ');
            if (first != std::string::npos) {
                AppendCell(out, std::string_view(*text).substr(first));
                return;
            }
        }
    }
    AppendShortestNumber(out, value);
}

}  // namespace

void AppendShortestNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return;
    char digits[32];
    // Whole numbers, most channels, take the quicker integer path.
    const bool whole =
        std::fabs(value) < kLargestExactWhole && value == std::trunc(value) && !(value == 0 && std::signbit(value));
    const auto result = whole ? std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value))
                              : std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

const std::vector<std::size_t>& AllChannels() {
    static const std::vector<std::size_t> channels = [] {
        std::vector<std::size_t> all(kChannelCount);
        std::iota(all.begin(), all.end(), std::size_t{0});
        return all;
    }();
    return channels;
}

void AppendTableCsvHeader(std::string& out, std::span<const std::size_t> channels) {
    out += "record,time_utc,source";
    for (const std::size_t channel : channels) {
        const ChannelInfo& info = ChannelTable::At(channel);
        std::string name(info.name);
        if (!info.unit.empty()) name += " [" + std::string(info.unit) + "]";
        out += ',';
        AppendCell(out, name);
    }
    out += '\n';
}

void AppendTableCsvRow(std::string& out, std::int64_t position, const TelemetryRecord& record,
                       std::span<const std::size_t> channels) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, position).ptr);
    out += ',';
    out += IsoTimeOfStamp(record.Timestamp);
    out += ',';
    AppendCell(out, record.Source);
    for (const std::size_t channel : channels) {
        out += ',';
        if (channel < kChannelCount) AppendValueCell(out, channel, record.Values[channel]);
    }
    out += '\n';
}

std::string TableCsvText(const RecordStore& store) {
    std::string csv;
    csv.reserve(kTypicalLineLength * (static_cast<std::size_t>(store.RecordCount()) + 1));
    AppendTableCsvHeader(csv, AllChannels());
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        AppendTableCsvRow(csv, position, store.At(position), AllChannels());
    }
    return csv;
}

}  // namespace pelorin
