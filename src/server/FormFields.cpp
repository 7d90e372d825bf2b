/*
 * Splits a form-encoded body ('&' between fields, '=' between name and value) into name and value
 * pairs kept in order, duplicates included, decoding each side with Unescape; Value gives the
 * first match and Count lets a caller spot repeats.
 */
#include "server/FormFields.h"

#include <algorithm>

namespace pelorin {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '+' is a space; %XX the byte it spells. Nothing for a broken escape.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            // A '%' needs two more characters: "%4" at the end makes i + 2 equal to the size and
            // fails.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // The byte can be any value, NUL included: "%00" gives a zero char.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

}  // namespace

std::optional<FormFields> FormFields::Parse(std::string_view body) {
    FormFields form;
    std::size_t start = 0;
    // The <= lets the last field, after the final '&' or in a body with none, be taken; an empty
    // body yields no fields.
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string_view field = body.substr(start, end - start);
        start = end + 1;
        // "a=1&&b=2" and a trailing '&' leave empty fields, which senders write.
        if (field.empty()) continue;
        const std::size_t equals = field.find('=');
        auto name = Unescape(field.substr(0, equals));
        // A field with no '=' ("flag") gets an empty value.
        auto value = Unescape(equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1));
        // One broken escape or an empty name rejects the whole body.
        if (!name || !value || name->empty()) return std::nullopt;
        form.fields_.emplace_back(std::move(*name), std::move(*value));
    }
    return form;
}

std::optional<std::string> FormFields::Value(std::string_view name) const {
    for (const auto& [fieldName, value] : fields_) {
        if (fieldName == name) return value;
    }
    return std::nullopt;
}

std::size_t FormFields::Count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(fields_.begin(), fields_.end(), [name](const auto& field) { return field.first == name; }));
}

}  // namespace pelorin
