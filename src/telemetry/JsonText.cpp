#include "telemetry/JsonText.h"

#include <cstdio>

#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

void AppendUnicodeEscape(std::string& out, unsigned byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
    out += escaped;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text, bool utf8) {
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

}  // namespace pelorin
