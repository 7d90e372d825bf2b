#include "output/JsonlWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "output/TableCsvWriter.h"
#include "telemetry/JsonText.h"
#include "telemetry/Utf8Text.h"
#include "telemetry/UtcTime.h"

namespace pelorin {

void AppendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        // JSON has no NaN or infinity.
        out += "null";
        return;
    }
    // The table's text is valid JSON as it is: plain digits, or an
    // exponent such as "1e+21".
    AppendTableCsvNumber(out, value);
}

void AppendJsonLine(std::string& out, std::int64_t position, const TelemetryRecord& record) {
    AppendJsonLine(out, position, record, AllChannels());
}

void AppendJsonLine(std::string& out, std::int64_t position, const TelemetryRecord& record,
                    std::span<const std::size_t> channels) {
    char digits[24];
    out += "{\"record\": ";
    out.append(digits, std::to_chars(digits, digits + sizeof digits, position).ptr);
    out += ", \"timestamp\": ";
    AppendJsonString(out, record.Timestamp);
    out += ", \"values\": [";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i > 0) out += ", ";
        AppendJsonNumber(out, channels[i] < kChannelCount ? record.Values[channels[i]] : 0);
    }
    // New fields come after the old ones, so readers of the old lines still read them.
    out += "], \"time_utc\": ";
    const std::string isoTime = IsoTimeOfStamp(record.Timestamp);
    if (isoTime.empty()) {
        out += "null";
    } else {
        AppendJsonString(out, isoTime);
    }
    out += ", \"source\": ";
    AppendJsonString(out, record.Source, true);
    out += "}\n";
}

std::string JsonLines(const RecordStore& store) {
    std::string out;
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        AppendJsonLine(out, position, store.At(position));
    }
    return out;
}

}  // namespace pelorin
