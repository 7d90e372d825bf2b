/*
 * A failure's reason: its own words when set, else the error number's system text.
 */
#include "telemetry/FileResult.h"

#include "telemetry/SystemError.h"

namespace pelorin {

std::string FileResult::Reason() const { return what.empty() ? SystemErrorText(code) : what; }

}  // namespace pelorin
