#include "ui/RecordAxisTicker.h"

#include <algorithm>
#include <cmath>

namespace pelorin::ui {

void RecordAxisTicker::SetRecords(int count, LabelOf labelOf) {
    count_ = count;
    labelOf_ = std::move(labelOf);
}

double RecordAxisTicker::getTickStep(const QCPRange& range) {
    // A label per record would overlap; a whole, clean step stays readable.
    return std::max(1.0, std::round(QCPAxisTicker::getTickStep(range)));
}

int RecordAxisTicker::getSubTickCount(double) { return 0; }

QVector<double> RecordAxisTicker::createTickVector(double tickStep, const QCPRange& range) {
    QVector<double> ticks = QCPAxisTicker::createTickVector(tickStep, range);
    for (const int end : {1, count_}) {
        if (end < 1 || !range.contains(end)) continue;
        // A clean tick nearer than half a step would print over the end's label.
        ticks.removeIf([&](double tick) { return tick != end && std::fabs(tick - end) < tickStep / 2; });
        if (!ticks.contains(end)) ticks.push_back(end);
    }
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

QString RecordAxisTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    const long record = std::lround(tick);
    if (record < 1 || record > count_ || std::fabs(tick - static_cast<double>(record)) > 1e-6 || !labelOf_) {
        return {};
    }
    return labelOf_(static_cast<int>(record));
}

}  // namespace pelorin::ui
