#include "output/CsvWriter.h"

#include <array>

#include "telemetry/DisplayText.h"

namespace pelorin {
namespace {

// Most cells of a record take up to eight characters with their ";";
// longer ones only make the text grow once or twice.
constexpr std::size_t kTypicalLineLength = kChannelCount * 8 + 2;

}  // namespace

void AppendCsvHeader(std::string& csv) {
    for (const ChannelInfo& channel : ChannelTable::Entries()) {
        csv += channel.unit;
        csv += ';';
    }
    csv += "\r\n";
}

void AppendCsvHeader(std::string& csv, std::span<const std::size_t> channels) {
    for (const std::size_t channel : channels) {
        csv += ChannelTable::At(channel).unit;
        csv += ';';
    }
    csv += "\r\n";
}

void AppendCsvLine(std::string& csv, const TelemetryRecord& record, char decimalSeparator) {
    // A record's cells are written into one line and appended at once; the
    // rare cell that is long or near a half goes the long way.
    std::array<char, kChannelCount * (kShortTwoDecimalsLength + 1) + 2> line;
    char* end = line.data();
    for (const double value : record.Values) {
        if (char* written = WriteShortTwoDecimals(end, value, decimalSeparator)) {
            end = written;
        } else {
            csv.append(line.data(), static_cast<std::size_t>(end - line.data()));
            end = line.data();
            AppendTwoDecimals(csv, value, decimalSeparator);
        }
        *end++ = ';';
    }
    *end++ = '\r';
    *end++ = '\n';
    csv.append(line.data(), static_cast<std::size_t>(end - line.data()));
}

void AppendCsvLine(std::string& csv, const TelemetryRecord& record, std::span<const std::size_t> channels,
                   char decimalSeparator) {
    for (const std::size_t channel : channels) {
        AppendTwoDecimals(csv, record.Values[channel], decimalSeparator);
        csv += ';';
    }
    csv += "\r\n";
}

std::string CsvText(const RecordStore& store, char decimalSeparator) {
    std::string csv;
    csv.reserve(kTypicalLineLength * (static_cast<std::size_t>(store.RecordCount()) + 1));
    AppendCsvHeader(csv);
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        AppendCsvLine(csv, store.At(position), decimalSeparator);
    }
    return csv;
}

}  // namespace pelorin
