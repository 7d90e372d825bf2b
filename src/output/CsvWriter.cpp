#include "output/CsvWriter.h"

#include "telemetry/DisplayText.h"

namespace pelorin {

std::string CsvText(const RecordStore& store, char decimalSeparator) {
    std::string csv;
    for (const ChannelInfo& channel : ChannelTable::Entries()) {
        csv += channel.unit;
        csv += ';';
    }
    csv += "\r\n";
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        for (const double value : store.At(position).Values) {
            csv += FormatTwoDecimals(value, decimalSeparator);
            csv += ';';
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace pelorin
