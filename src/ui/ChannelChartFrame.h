#pragma once

#include <QGroupBox>
#include <memory>

class QCheckBox;

namespace pelorin::ui {

class ChannelChart;
class LimitBands;
class TelemetryDocument;

// The framed chart of the document's selected channel: its name and unit as
// the caption, the chart, and the "B" switch between bars and a line. Drawn
// anew for each selection; records added to the store are drawn once the
// window's events are next handled, so that a stream of them costs one drawing.
class ChannelChartFrame : public QGroupBox {
    Q_OBJECT

public:
    ChannelChartFrame(const TelemetryDocument& document, char decimalSeparator, QWidget* parent);
    ~ChannelChartFrame() override;

    ChannelChart& Chart() const { return *chart_; }
    QCheckBox& BarsSwitch() const { return *barsCheck_; }

signals:
    void recordClicked(int record);
    void chartDoubleClicked();

private slots:
    void ShowChannel(int channel);
    void ScheduleReplot();
    void AppendRecords(int first, int last);
    // For screen readers: the record count and the shown record's time and value.
    void DescribeChart();

private:
    void PlotChannel(int channel);

    const TelemetryDocument& document_;
    char decimalSeparator_;
    ChannelChart* chart_ = nullptr;
    std::unique_ptr<LimitBands> limitBands_;
    QCheckBox* barsCheck_ = nullptr;
    bool replotPending_ = false;
};

}  // namespace pelorin::ui
