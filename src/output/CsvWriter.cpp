#include "output/CsvWriter.h"

#include <array>

#include "telemetry/DisplayText.h"

namespace pelorin {
namespace {

// Most cells of a record take up to eight characters with their ";";
// longer ones only make the text grow once or twice.
constexpr std::size_t kTypicalLineLength = kChannelCount * 8 + 2;

}  // namespace

std::string CsvText(const RecordStore& store, char decimalSeparator) {
    std::string csv;
    csv.reserve(kTypicalLineLength * (static_cast<std::size_t>(store.RecordCount()) + 1));
    for (const ChannelInfo& channel : ChannelTable::Entries()) {
        csv += channel.unit;
        csv += ';';
    }
    csv += "\r\n";
    // A record's cells are written into one line and appended at once; the
    // rare cell that is long or near a half goes the long way.
    std::array<char, kChannelCount * (kShortTwoDecimalsLength + 1) + 2> line;
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        char* end = line.data();
        for (const double value : store.At(position).Values) {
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
    return csv;
}

}  // namespace pelorin
