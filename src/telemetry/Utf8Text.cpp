#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bounds of a sequence's second byte, narrower than 80..BF after the
// lead bytes where a wider range would allow an overlong form (E0, F0),
// a surrogate (ED) or a value above U+10FFFF (F4).
struct SecondByteRange {
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

SecondByteRange SecondByteRangeOf(unsigned char lead) {
    switch (lead) {
        case 0xE0:
            return {0xA0, 0xBF};
        case 0xED:
            return {0x80, 0x9F};
        case 0xF0:
            return {0x90, 0xBF};
        case 0xF4:
            return {0x80, 0x8F};
        default:
            return {};
    }
}

// The length a lead byte announces; 0 for a byte that cannot lead
// (a continuation byte, C0 and C1 which only lead overlong forms, F5 on).
std::size_t AnnouncedLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool IsControl(char32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0); }

}  // namespace

Utf8Step NextUtf8Step(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t announced = AnnouncedLength(lead);
    if (announced == 1) return {1, true, lead};
    if (announced == 0) return {1, false, 0};
    char32_t codePoint = lead & (0x7F >> announced);
    const SecondByteRange second = SecondByteRangeOf(lead);
    for (std::size_t i = 1; i < announced; ++i) {
        if (i >= text.size()) return {i, false, 0};
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool fits = i == 1 ? byte >= second.low && byte <= second.high : IsContinuation(byte);
        if (!fits) return {i, false, 0};
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    return {announced, true, codePoint};
}

std::string EscapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Step step = NextUtf8Step(text);
        if (step.valid && !IsControl(step.codePoint)) {
            out.append(text.substr(0, step.length));
        } else {
            for (std::size_t i = 0; i < step.length; ++i) AppendEscapedByte(out, static_cast<unsigned char>(text[i]));
        }
        text.remove_prefix(step.length);
    }
    return out;
}

std::string StorableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Step step = NextUtf8Step(text);
        if (step.valid && step.codePoint != 0) {
            out.append(text.substr(0, step.length));
        } else {
            out.append(kReplacementCharacter);
        }
        text.remove_prefix(step.length);
    }
    return out;
}

}  // namespace pelorin
