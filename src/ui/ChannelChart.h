#pragma once

#include <qcustomplot.h>

#include <memory>

#include "telemetry/ChannelLimits.h"
#include "telemetry/RecordStore.h"

class QTimer;

namespace pelorin::ui {

class RecordAxisTicker;

// The chart of one channel over all records of the store: one bar (or line
// point) per record, labelled with the record's time of day. Bars thinner
// than two pixels are drawn as impulses from zero, so 10000 records stay
// fast. The wheel zooms and dragging pans the record axis, a double click
// shows all records again; a click on a record asks for it to be shown.
class ChannelChart : public QCustomPlot {
    Q_OBJECT

public:
    ChannelChart(const RecordStore& store, char decimalSeparator, QWidget* parent);

    // The limits whose yellow and red values the chart marks with dots of
    // their colour, from the next PlotChannel on; nullptr: none. They must
    // outlive the chart or the next call.
    void ShowLimits(const LimitSet* limits) { limits_ = limits; }
    // The dots drawn: yellow ones and red ones.
    std::pair<int, int> OutOfLimitsPointsShown() const;
    // Fills the chart with the channel over the records 1 to RecordCount.
    void PlotChannel(std::size_t channel, bool bars);
    // Adds the records first to last, just appended to the store, without
    // filling the chart anew: a view of all records grows with them, a
    // zoomed view stays. Drawn once the window's events are next handled,
    // so that a burst of records costs one drawing.
    void AppendRecords(int first, int last);
    int RowCount() const { return rowCount_; }
    // The row label of a record: HH:MM:SS of its time stamp, or its number.
    QString RowLabel(int record) const;
    bool DrawsBars() const;
    bool DrawsImpulses() const;
    QString StatisticsText() const;
    // The record under a widget position, or 0.
    int RecordAt(const QPoint& position) const;
    // A thin line through the shown record, so that chart and table
    // visibly belong together; none for a record the chart does not hold.
    void MarkRecord(int record);
    // The record the line stands at, 0 while none is drawn.
    int MarkedRecord() const;

signals:
    void recordClicked(int record);
    // A double click: it also shows all records again.
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The record axis from the first record to the last, half a record beyond each.
    QCPRange AllRecordsRange() const;
    void AddShownRecordMarker();
    void ShowAllRecords(RefreshPriority refresh = rpRefreshHint);
    void OnRangeChanged(const QCPRange& range);
    void ChooseBarsOrImpulses();
    void UpdateStatistics();
    // Dots on the records first to last whose values are out of limits.
    void AddOutOfLimitsPoints(int first, int last);
    // Named ticks at a state channel's states; numbers, each tick's its own, otherwise.
    void UseAxisOf(std::size_t channel);

    const RecordStore& store_;
    char decimalSeparator_;
    std::size_t channel_ = 0;
    bool barMode_ = true;
    int rowCount_ = 0;
    QCPBars* bars_ = nullptr;
    QCPGraph* graph_ = nullptr;
    const LimitSet* limits_ = nullptr;
    QCPGraph* yellowPoints_ = nullptr;
    QCPGraph* redPoints_ = nullptr;
    QCPTextElement* statistics_ = nullptr;
    QSharedPointer<RecordAxisTicker> ticker_;
    QPoint pressPosition_;
    QCPItemStraightLine* marker_ = nullptr;
    int markedRecord_ = 0;
    QTimer* pendingClick_ = nullptr;
    int clickedRecord_ = 0;
    bool inDoubleClick_ = false;
};

}  // namespace pelorin::ui
