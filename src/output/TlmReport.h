#pragma once

#include <array>
#include <string>
#include <string_view>

#include "telemetry/ChannelTable.h"

namespace pelorin {

// 61 characters, as wide as the line of equals signs below it.
inline constexpr std::string_view kTlmTitleLine = "Pelorin Telemetry Decoder                           by N0CALL";

// The fixed-width report of one record from the texts of its value boxes:
// the title, a rule, an empty line and one line per channel pair 0/1 to
// 60/61, each line ended by CR LF.
std::string TlmReportText(const std::array<std::string, kChannelCount>& valueTexts);

}  // namespace pelorin
