#pragma once

#include <qcustomplot.h>

namespace pelorin::ui {

// Ticks for a time axis in seconds since 1970, placed and labelled in UTC
// whatever the system's time zone: at whole seconds, minutes, hours or days
// of UTC, each labelled "HH:MM:SS" over "YYYY-MM-DD".
class UtcTimeTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
};

}  // namespace pelorin::ui
