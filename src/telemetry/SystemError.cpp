#include "telemetry/SystemError.h"

#include <cerrno>
#include <cstring>
#include <locale.h>

namespace pelorin {
namespace {

// The C library's messages in its own language, whatever LC_MESSAGES says:
// the texts stand inside English sentences. Made once and never freed.
locale_t EnglishMessages() {
    static const locale_t english = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return english;
}

}  // namespace

std::string SystemErrorText(int code) {
    if (code == ENOSPC) return "disk full";
    if (const locale_t english = EnglishMessages(); english != static_cast<locale_t>(nullptr)) {
        return strerror_l(code, english);
    }
    return std::strerror(code);
}

}  // namespace pelorin
