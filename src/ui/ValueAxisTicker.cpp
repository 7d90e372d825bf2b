#include "ui/ValueAxisTicker.h"

#include <algorithm>
#include <cmath>

namespace pelorin::ui {
namespace {

// Beyond this many decimals a double's own noise shows.
constexpr int kMostDecimals = 9;

// The decimals that tell ticks this far apart from each other.
int DecimalsFor(double step) {
    if (!(step > 0)) return 0;
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, kMostDecimals);
}

// The significant digits a label needs to show a value of this size to these decimals.
int DigitsFor(double largest, int decimals) {
    const int whole = largest >= 1 ? static_cast<int>(std::floor(std::log10(largest))) + 1 : 1;
    return whole + decimals;
}

}  // namespace

QVector<double> ValueAxisTicker::createTickVector(double tickStep, const QCPRange& range) {
    step_ = tickStep;
    largest_ = std::max(std::fabs(range.lower), std::fabs(range.upper));
    return QCPAxisTicker::createTickVector(tickStep, range);
}

QString ValueAxisTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) {
    const int decimals = DecimalsFor(step_);
    if (DigitsFor(largest_, decimals) <= precision) {
        return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
    }
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    // A tick at zero computed from large neighbours may carry a sign.
    const double shown = std::fabs(tick) < step_ * 1e-6 ? 0.0 : tick;
    return plain.toString(shown, 'f', decimals);
}

}  // namespace pelorin::ui
