#pragma once

#include <span>
#include <string_view>

#include "telemetry/ChannelTable.h"

namespace pelorin {

// The names of a named-state display kind's values 0, 1, …; empty for the
// kinds that show numbers. The polarity's names are its three signs,
// highest bit first ("+ + -" for 1).
std::span<const std::string_view> StateNamesOfKind(DisplayKind kind);

}  // namespace pelorin
