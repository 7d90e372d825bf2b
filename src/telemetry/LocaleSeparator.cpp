/*
 * Reads the decimal point from the user's locale, falling back to '.' when std::locale("") throws
 * runtime_error.
 */
#include "telemetry/LocaleSeparator.h"

#include <locale>
#include <stdexcept>

namespace pelorin {

char LocaleDecimalSeparator() {
    try {
        return std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
    } catch (const std::runtime_error&) {
        return '.';
    }
}

}  // namespace pelorin
