#include "output/JsonlWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "output/TableCsvWriter.h"
#include "telemetry/Utf8Text.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

void AppendUnicodeEscape(std::string& out, unsigned byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
    out += escaped;
}

// `utf8`: the text is meant to be UTF-8 (a file or station name): valid
// sequences are kept as they are, and each stretch that is not valid UTF-8
// (a sequence cut short, an overlong form, a lone continuation byte, a
// surrogate) becomes one "\ufffd", as the Unicode standard recommends, so
// that a line is always valid UTF-8 and JSON. Otherwise each byte from 0x80
// on is one Latin-1 character.
void AppendJsonString(std::string& out, std::string_view text, bool utf8 = false) {
    out += '"';
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        std::size_t taken = 1;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
            AppendUnicodeEscape(out, byte);
        } else if (byte >= 0x80) {
            const Utf8Step step = NextUtf8Step(text);
            taken = step.length;
            if (step.valid) {
                out.append(text.substr(0, taken));
            } else {
                out += "\\ufffd";
            }
        } else {
            out += c;
        }
        text.remove_prefix(taken);
    }
    out += '"';
}

void AppendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        // JSON has no NaN or infinity.
        out += "null";
        return;
    }
    AppendShortestNumber(out, value);
}

}  // namespace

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
