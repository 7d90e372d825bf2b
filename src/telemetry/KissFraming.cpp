/*
 * Escapes frame bytes for KISS: each FEND becomes FESC TFEND and each FESC becomes FESC TFESC, so
 * 0xC0 turns into 0xDB 0xDC.
 */
#include "telemetry/KissFraming.h"

namespace pelorin {

void AppendKissEscaped(std::string& out, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        if (byte == kKissFend) {
            out += static_cast<char>(kKissFesc);
            out += static_cast<char>(kKissTfend);
        } else if (byte == kKissFesc) {
            out += static_cast<char>(kKissFesc);
            out += static_cast<char>(kKissTfesc);
        } else {
            out += static_cast<char>(byte);
        }
    }
}

}  // namespace pelorin
