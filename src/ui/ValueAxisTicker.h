#pragma once

#include <qcustomplot.h>

namespace pelorin::ui {

// Ticks for a value axis, labelled as QCustomPlot does, except where its
// six significant digits would give neighbouring ticks the same label
// (board times near 1.8·10⁹ a few hundred seconds apart): those are written
// out in full, whole numbers as whole numbers, with as many decimals as the
// step needs, so every tick's label differs from the next.
class ValueAxisTicker : public QCPAxisTicker {
protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    double step_ = 1;
    double largest_ = 0;
};

}  // namespace pelorin::ui
