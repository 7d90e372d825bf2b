/*
 * Checks and decodes hex digit text through one table built at compile time that maps each
 * possible char to its digit value or to kNotHex. IsHexBytes only checks the text; AppendHexBytes
 * decodes it straight into the caller's vector.
 */
#include "capture/HexText.h"

#include <array>

namespace pelorin {
namespace {

constexpr std::uint8_t kNotHex = 0xFF;

// One look-up per digit: exports run to hundreds of megabytes of hex.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(kNotHex);
    for (int digit = 0; digit < 10; ++digit) values['0' + digit] = static_cast<std::uint8_t>(digit);
    for (int digit = 0; digit < 6; ++digit) {
        values['A' + digit] = static_cast<std::uint8_t>(10 + digit);
        values['a' + digit] = static_cast<std::uint8_t>(10 + digit);
    }
    return values;
}();

std::uint8_t DigitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

}  // namespace

bool IsHexBytes(std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0) return false;
    for (const char c : hex) {
        if (DigitValue(c) == kNotHex) return false;
    }
    return true;
}

bool AppendHexBytes(std::string_view hex, std::vector<std::uint8_t>& out) {
    if (hex.empty() || hex.size() % 2 != 0) return false;
    const std::size_t start = out.size();
    // The vector grows before decoding so the loop writes in place; a bad digit shrinks it back to
    // start, which keeps the bytes it held before.
    out.resize(start + hex.size() / 2);
    std::uint8_t* bytes = out.data() + start;
    // Any bad digit sets the high bits, so one test per line suffices.
    unsigned bad = 0;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const unsigned high = DigitValue(hex[i]);
        const unsigned low = DigitValue(hex[i + 1]);
        bad |= high | low;
        // With "4f" this gives 4 << 4 | 15 = 0x4F; a bad digit writes a junk byte here, which the
        // resize below removes.
        bytes[i / 2] = static_cast<std::uint8_t>(high << 4 | (low & 0x0F));
    }
    // Digits are below 16, so only kNotHex (0xFF) can set these bits.
    if (bad & 0xF0) {
        out.resize(start);
        return false;
    }
    return true;
}

}  // namespace pelorin
