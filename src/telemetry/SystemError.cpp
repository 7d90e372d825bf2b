#include "telemetry/SystemError.h"

#include <cerrno>
#include <cstring>

namespace pelorin {

std::string SystemErrorText(int code) {
    if (code == ENOSPC) return "disk full";
    return std::strerror(code);
}

}  // namespace pelorin
