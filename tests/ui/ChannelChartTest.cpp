/*
 * Tests the main window's embedded chart of the selected channel, using the shared window fixture
 * so that each slot gets a fresh window from init and has it torn down in cleanup. Each test opens
 * the window, loads a capture with OpenWith and then reads the chart's mark, axis ticks and
 * statistics text, or clicks on it. ShownChart and AtRecord are needed only by tests that send
 * mouse events or read pixel positions. Those tests need a window that is exposed and replotted,
 * so that coordToPixel matches what is drawn.
 */
#include <QApplication>
#include <QRadioButton>
#include <QtTest>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "telemetry/DisplayText.h"
#include "ui/ChannelChart.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::Bytes;
using pelorin::test::TelemetryFrameWith;

// The chart of the selected channel: clicks, the shown record's mark, the
// axis labels and the statistics line.
class ChannelChartTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    // Shows the window and waits until it is exposed, aborting the whole run if it never is. It
    // then replots, so that axis ranges, tick vectors and pixel mapping are current before the
    // caller clicks or reads them.
    ui::ChannelChart& ShownChart() {
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get())) qFatal("window not exposed");
        window_->Chart().replot();
        return window_->Chart();
    }
    // The x coordinate is the record number mapped through the x axis, since records sit at their
    // 1-based number. The y coordinate is the centre of the current value range, so the point lies
    // inside the plot whatever the channel's values are.
    static QPoint AtRecord(const ui::ChannelChart& chart, int record) {
        return {static_cast<int>(chart.xAxis->coordToPixel(record)),
                static_cast<int>(chart.yAxis->coordToPixel(chart.yAxis->range().center()))};
    }
    // Frame i is built with i cast to uint8_t, so for 2003 records the byte wraps after 255. The
    // frames are KISS-encoded one after another and written to records.kss in the fixture's
    // folder.
    QString Records(int count) const {
        Bytes capture;
        for (int i = 0; i < count; ++i) synth::AppendKiss(capture, TelemetryFrameWith(1, 1, static_cast<std::uint8_t>(i)));
        return Capture("records.kss", capture);
    }

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // Only checks that the chart widget carries no static tooltip text, even with nothing loaded.
    void hoverTellsTheValueWithoutAFixedTooltip() {
        OpenWindow();
        QVERIFY(window_->Chart().toolTip().isEmpty());
    }

    // A single click on record 3 shows it, but only after a delay, so QTRY_COMPARE waits. Zooming
    // in to show only record 2 and then double-clicking on it must restore the full range without
    // showing record 2.
    void clickShowsTheRecordButADoubleClickOnlyShowsAllRecords() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        ui::ChannelChart& chart = ShownChart();
        QTest::mouseClick(&chart, Qt::LeftButton, {}, AtRecord(chart, 3));
        QTRY_COMPARE(window_->Document().ShownRecord(), 3);

        // With this range record 2 is the only one in view, so a click taken as a single one would
        // show record 2.
        chart.xAxis->setRange(1.5, 2.5);
        chart.replot();
        QTest::mouseDClick(&chart, Qt::LeftButton, {}, AtRecord(chart, 2));
        // With three records, the full view runs half a record past the first and past the last.
        QCOMPARE(chart.xAxis->range().lower, 0.5);
        QCOMPARE(chart.xAxis->range().upper, 3.5);
        // Long enough for a click that was waiting for a second one to be told.
        QTest::qWait(2 * QApplication::doubleClickInterval());
        QCOMPARE(window_->Document().ShownRecord(), 3);
    }

    // A mark of 0 stands for no marked record, as with nothing loaded. A load marks record 1,
    // ShowRecord moves the mark, and switching the chosen channel keeps it.
    void shownRecordIsMarked() {
        OpenWindow();
        QCOMPARE(window_->Chart().MarkedRecord(), 0);
        OpenWith({ThreeRecordCapture()});
        QCOMPARE(window_->Chart().MarkedRecord(), 1);
        window_->Document().ShowRecord(3);
        QCOMPARE(window_->Chart().MarkedRecord(), 3);
        // Another channel keeps the mark.
        Child<QRadioButton>(QStringLiteral("Option1_19"))->click();
        QCOMPARE(window_->Chart().MarkedRecord(), 3);
        OpenWith({Capture("foreign.kss", synth::KissEncode(synth::TelemetryFrame().Build("QL1ABC")))});
        // After loading foreign.kss the mark is 0 again, the same value as with nothing loaded.
        QCOMPARE(window_->Chart().MarkedRecord(), 0);
    }

    // The counts 3, 37 and 2003 make the ticker handle a few, a moderate number and many records
    // on the same width.
    void firstAndLastRecordsAreLabelled_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("3") << 3;
        QTest::newRow("37") << 37;
        QTest::newRow("2003") << 2003;
    }
    // Ticks are produced by calling the x axis's own ticker over its current range, so they are
    // the ones QCustomPlot would draw. The first and last labels must be the row labels of records
    // 1 and count, each tick must be more than 30 pixels from the previous one, and the last label
    // must fit.
    void firstAndLastRecordsAreLabelled() {
        QFETCH(int, count);
        OpenWindow();
        OpenWith({Records(count)});
        ui::ChannelChart& chart = ShownChart();
        QVector<double> ticks;
        QVector<QString> labels;
        // The ticker uses the C locale, 'g' number format and precision 0; no sub-ticks are asked
        // for.
        chart.xAxis->ticker()->generate(chart.xAxis->range(), QLocale::c(), QLatin1Char('g'), 0, ticks, nullptr,
                                        &labels);
        QVERIFY(labels.size() >= 2);
        QCOMPARE(labels.front(), chart.RowLabel(1));
        QCOMPARE(labels.back(), chart.RowLabel(count));
        // The last label is drawn whole inside the chart, where QCustomPlot draws it.
        const int halfLabel = QFontMetrics(chart.xAxis->tickLabelFont()).horizontalAdvance(labels.back()) / 2;
        QVERIFY(chart.xAxis->coordToPixel(count) + halfLabel <= chart.viewport().right());
        // No two labels crowd each other.
        for (qsizetype i = 1; i < ticks.size(); ++i) {
            QVERIFY(chart.xAxis->coordToPixel(ticks[i]) - chart.xAxis->coordToPixel(ticks[i - 1]) > 30);
        }
    }

    // The rows cover packet number (1), OBC time (0) and battery volts (6).
    void statisticsReadAsTheChannelsValues_data() {
        QTest::addColumn<int>("channel");
        QTest::newRow("packet number") << 1;
        QTest::newRow("OBC time") << 0;
        QTest::newRow("battery volts") << 6;
    }
    // The expected minimum and maximum are found by scanning every record of the store, numbered
    // from 1 to RecordCount. Each is formatted as the channel's box would show it, with '.' as
    // decimal separator. They must appear in the statistics line as "min X   max Y   mean ", with
    // three spaces between items.
    void statisticsReadAsTheChannelsValues() {
        QFETCH(int, channel);
        OpenWindow();
        OpenWith({SamplePass()});
        Child<QRadioButton>(QStringLiteral("Option1_%1").arg(channel))->click();
        const RecordStore& store = window_->Document().Records();
        // Starting from record 1's value needs no sentinel, but it needs at least one record in
        // the sample pass.
        double minimum = store.At(1).Values[channel];
        double maximum = minimum;
        for (int record = 2; record <= store.RecordCount(); ++record) {
            minimum = std::min(minimum, store.At(record).Values[channel]);
            maximum = std::max(maximum, store.At(record).Values[channel]);
        }
        // As the channel's box shows such a value.
        const auto shown = [channel](double value) {
            // The optional from ChannelDisplayText is dereferenced, so each channel tested must
            // have display text for every value found.
            return QString::fromStdString(*ChannelDisplayText(static_cast<std::size_t>(channel), value, '.'));
        };
        const QString statistics = window_->Chart().StatisticsText();
        QVERIFY2(statistics.contains(QStringLiteral("min %1   max %2   mean ").arg(shown(minimum), shown(maximum))),
                 qPrintable(statistics));
    }

    // A state channel's small chart names its states at their whole values,
    // as the chart window does, and gives no mean: a mean of states names none.
    void stateChannelsTicksNameTheStates_data() {
        // Each row gives a state channel and names that must appear among its y tick labels.
        QTest::addColumn<int>("channel");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Status ADCS") << 3 << QStringList{QStringLiteral("OFF"), QStringLiteral("DETUMB"), QStringLiteral("DETERM")};
        QTest::newRow("MTs Polarity") << 31 << QStringList{QStringLiteral("+ + +"), QStringLiteral("- - -")};
    }
    // Tick labels are compared trimmed, so spacing around a state name does not matter. Every tick
    // must be a whole number, and the statistics line must keep "min " but drop "mean". Switching
    // to channel 6 checks that a channel of numbers gets the mean back and loses the state names.
    void stateChannelsTicksNameTheStates() {
        QFETCH(int, channel);
        QFETCH(QStringList, names);
        OpenWindow();
        OpenWith({SamplePass()});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        Child<QRadioButton>(QStringLiteral("Option1_%1").arg(channel))->click();
        ui::ChannelChart& chart = window_->Chart();
        chart.replot();
        const QVector<double> ticks = chart.yAxis->tickVector();
        QStringList labels;
        for (const QString& label : chart.yAxis->tickVectorLabels()) labels << label.trimmed();
        for (const QString& name : names) QVERIFY2(labels.contains(name), qPrintable(labels.join(QLatin1Char('|'))));
        for (const double tick : ticks) QCOMPARE(tick, std::round(tick));
        QVERIFY2(!chart.StatisticsText().contains(QStringLiteral("mean")), qPrintable(chart.StatisticsText()));
        QVERIFY(chart.StatisticsText().contains(QStringLiteral("min ")));
        // Back on a channel of numbers, numbers and the mean.
        Child<QRadioButton>(QStringLiteral("Option1_6"))->click();
        chart.replot();
        QVERIFY(chart.StatisticsText().contains(QStringLiteral("mean")));
        QVERIFY(!chart.yAxis->tickVectorLabels().contains(QStringLiteral("OFF")));
    }
};

// Runs every slot of the class with the given command-line arguments and returns QTest::qExec's
// result, which is nonzero when a test fails.
int RunChannelChartTest(int argc, char** argv) {
    ChannelChartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ChannelChartTest.moc"
