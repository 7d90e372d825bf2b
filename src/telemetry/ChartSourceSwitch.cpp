/*
 * Hands series extension to whichever of the two sources is in use at the call.
 */
#include "telemetry/ChartSourceSwitch.h"

namespace pelorin {

std::optional<std::size_t> ChartSourceSwitch::Extend(ChartSeries& series, std::int32_t first, std::int32_t last) const {
    return InUse().Extend(series, first, last);
}

}  // namespace pelorin
