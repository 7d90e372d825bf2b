/*
 * Maps a display kind to a fixed table of names for its integer values, so value n is shown as the
 * n-th name. The kinds that show numbers get an empty span.
 */
#include "telemetry/StateNames.h"

#include <array>

namespace pelorin {
namespace {

constexpr std::array<std::string_view, 3> kAdcsStatusNames{"OFF", "DETUMB", "DETERM"};
constexpr std::array<std::string_view, 5> kOperatingModeNames{"BASIC", "DETUMB", "DETERM", "SAVE", "SILENT"};
// The three low bits, highest first: a clear bit is "+", a set bit "-".
constexpr std::array<std::string_view, 8> kPolarityNames{"+ + +", "+ + -", "+ - +", "+ - -",
                                                         "- + +", "- + -", "- - +", "- - -"};

}  // namespace

std::span<const std::string_view> StateNamesOfKind(DisplayKind kind) {
    switch (kind) {
        case DisplayKind::AdcsStatus:
            return kAdcsStatusNames;
        case DisplayKind::OperatingMode:
            return kOperatingModeNames;
        case DisplayKind::MagnetorquerPolarity:
            return kPolarityNames;
        case DisplayKind::TwoDecimals:
        case DisplayKind::Integer:
            break;
    }
    // Reached for the two number kinds, and for any value outside the enum's named cases.
    return {};
}

}  // namespace pelorin
