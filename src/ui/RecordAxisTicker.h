#pragma once

#include <qcustomplot.h>

#include <functional>

namespace pelorin::ui {

// Ticks at whole record numbers, as many as are readable, each labelled
// with the record's row label.
class RecordAxisTicker : public QCPAxisTicker {
public:
    using LabelOf = std::function<QString(int record)>;

    void SetRecords(int count, LabelOf labelOf);

protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    // The clean steps, and the first and the last record when in view, so
    // that the ends of the data are always labelled.
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    int count_ = 0;
    LabelOf labelOf_;
};

}  // namespace pelorin::ui
