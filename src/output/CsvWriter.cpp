#include "output/CsvWriter.h"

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
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        for (const double value : store.At(position).Values) {
            AppendTwoDecimals(csv, value, decimalSeparator);
            csv += ';';
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace pelorin
