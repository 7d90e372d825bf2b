#include "output/JsonlWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pelorin {
namespace {

void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        // JSON has no NaN or infinity.
        out += "null";
        return;
    }
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

void AppendJsonLine(std::string& out, std::int64_t position, const TelemetryRecord& record) {
    out += "{\"record\": " + std::to_string(position) + ", \"timestamp\": ";
    AppendJsonString(out, record.Timestamp);
    out += ", \"values\": [";
    for (std::size_t channel = 0; channel < record.Values.size(); ++channel) {
        if (channel > 0) out += ", ";
        AppendJsonNumber(out, record.Values[channel]);
    }
    out += "]}\n";
}

std::string JsonLines(const RecordStore& store) {
    std::string out;
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        AppendJsonLine(out, position, store.At(position));
    }
    return out;
}

}  // namespace pelorin
