#include "ui/UtcTimeTicker.h"

#include <array>
#include <cmath>

#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace pelorin::ui {
namespace {

constexpr double kDay = 86400;
// Steps that divide a day (or are whole days), so ticks counted from 1970 fall on round UTC times.
constexpr std::array<double, 20> kSteps{1,    2,    5,     10,    15,    30,    60,    120,   300,   600,
                                        900,  1800, 3600,  7200,  10800, 21600, 43200, kDay, 2 * kDay, 7 * kDay};

}  // namespace

double UtcTimeTicker::getTickStep(const QCPRange& range) {
    const double wanted = range.size() / std::max(1, tickCount());
    for (const double step : kSteps) {
        if (step >= wanted) return step;
    }
    // Beyond weeks: whole days in clean numbers.
    return kDay * cleanMantissa(wanted / kDay);
}

int UtcTimeTicker::getSubTickCount(double tickStep) {
    // A minute in quarters, an hour in quarters, a day in quarters; else none.
    const bool quartered = tickStep == 60 || tickStep == 3600 || tickStep == kDay;
    return quartered ? 3 : 0;
}

QString UtcTimeTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    const std::string stamp = StampOfMicroseconds(std::llround(tick * static_cast<double>(kMicrosecondsPerSecond)));
    // "YYYY-MM-DD HH:MM:SS": the time over the date.
    if (stamp.size() != kTimestampTextLength) return QString();
    return QString::fromLatin1(stamp.substr(11).c_str()) + QLatin1Char('\n') +
           QString::fromLatin1(stamp.substr(0, 10).c_str());
}

}  // namespace pelorin::ui
