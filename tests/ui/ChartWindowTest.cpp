/*
 * Tests the analysis chart window directly against a TelemetryDocument filled by hand, with
 * FakeChartDialogs answering the file choosers and collecting error texts, so exports and setup
 * files go to a temporary folder without user interaction. init builds a fresh folder, document
 * and dialogs and loads two passes. Each test opens its window with OpenChart, drives its controls
 * and the plot, and reads the plot's graphs, axes and setup. cleanup deletes the window before the
 * document it refers to. A second class drives chart windows from the main window through
 * WindowFixture, and RunChartWindowTest runs both suites.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QXmlStreamReader>
#include <QtTest>
#include <cmath>
#include <ctime>
#include <deque>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "telemetry/UtcTime.h"
#include "ui/ChannelChart.h"
#include "ui/ChannelPicker.h"
#include "ui/ChartDialogs.h"
#include "ui/ChartPlot.h"
#include "ui/ChartWindow.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;

namespace {

// Indices into TelemetryRecord::Values for the channels the tests plot; the tooltip, legend and
// CSV tests expect these channels' names and units.
constexpr std::size_t kBattery1Volt = 6;
constexpr std::size_t kBattery2Volt = 7;
constexpr std::size_t kBattery1Curr = 13;
constexpr std::size_t kBattery1Temp = 23;
constexpr std::size_t kAdcsStatus = 3;
// 2026-04-21 10:30:00 UTC.
constexpr std::int64_t kFirstPass = 1776767400;

// Answers the chart window's questions from what the test put in.
class FakeChartDialogs : public ui::ChartDialogs {
public:
    // Keeps the proposed file name and offered size for later checks, then returns whatever the
    // test put in picture, or nullopt if nothing was set.
    std::optional<ui::PictureChoice> ChoosePicture(QWidget*, const QString& proposal, QSize size) override {
        pictureProposal = proposal;
        offeredSize = size;
        return picture;
    }
    // The data and setup choosers ignore the proposal and return the path the test set.
    std::optional<QString> ChooseDataPath(QWidget*, const QString&) override { return dataPath; }
    std::optional<QString> ChooseSetupToSave(QWidget*, const QString&) override { return setupPath; }
    std::optional<QString> ChooseSetupToLoad(QWidget*, const QString&) override { return setupPath; }
    // Error texts are collected instead of shown, so tests can count them and read them.
    void ShowError(QWidget*, const QString&, const QString& text) override { errors << text; }

    // These fields are set by the test before it triggers an action. init clears them by assigning
    // a fresh FakeChartDialogs.
    std::optional<ui::PictureChoice> picture;
    std::optional<QString> dataPath;
    std::optional<QString> setupPath;
    QString pictureProposal;
    QSize offeredSize;
    QStringList errors;
};

// Converts whole seconds to microseconds for StampOfMicroseconds, so kFirstPass + 20 gives the
// stamp twenty seconds after the first pass starts.
QString Stamp(std::int64_t seconds) { return QString::fromStdString(StampOfMicroseconds(seconds * 1000000)); }

}  // namespace

// The analysis chart window: the graphs and axes of the checked channels,
// breaks between passes on a time axis, the shown record, navigation, the
// exports and the saved setup.
class ChartWindowTest : public QObject {
    Q_OBJECT

private:
    // A fresh folder, document and window are made for each test, and cleanup releases them in
    // reverse order.
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<ui::TelemetryDocument> document_;
    FakeChartDialogs dialogs_;
    // Owned by the test and deleted in cleanup. The window refers to document_ and dialogs_, so it
    // must go first.
    ui::ChartWindow* window_ = nullptr;

    // Appends a record with these values (battery 1 and 2, current,
    // temperature, ADCS status) stamped `seconds` after the first pass's
    // start; a negative time gives no stamp.
    void AddRecord(std::int64_t seconds, double volt, double temp, double adcs = 0) {
        // Append returns the new record, which is reset to its defaults so that no field keeps an
        // earlier value. The other channels are derived from volt, so 3.9 gives battery 2 at 3.8
        // and a current of 103.9.
        TelemetryRecord* record = document_->Workspace().Store.Append();
        *record = TelemetryRecord{};
        // A negative time leaves Timestamp at its default, which gives the record without a stamp.
        if (seconds >= 0) record->Timestamp = Stamp(kFirstPass + seconds).toStdString();
        record->Values[kBattery1Volt] = volt;
        record->Values[kBattery2Volt] = volt - 0.1;
        record->Values[kBattery1Curr] = 100 + volt;
        record->Values[kBattery1Temp] = temp;
        record->Values[kAdcsStatus] = adcs;
    }
    // Two passes of ten records 10 s apart, an hour between them, and a
    // record without a stamp between the passes.
    void LoadTwoPasses() {
        // Records 1 to 10 are at 0 to 90 s, with 3.90 to 3.99 V, 20 to 29 C and ADCS cycling 0, 1,
        // 2. Record 11 has no stamp and 4.5 V. Records 12 to 21 are at 3600 to 3690 s, with 3.80
        // to 3.89 V, 10 to 19 C and ADCS 2.
        document_->BeginNewLoad({});
        for (int i = 0; i < 10; ++i) AddRecord(10 * i, (390 + i) / 100.0, 20 + i, i % 3);
        AddRecord(-1, 4.5, 40);
        for (int i = 0; i < 10; ++i) AddRecord(3600 + 10 * i, (380 + i) / 100.0, 10 + i, 2);
        // All 21 records are announced in one notification, and processEvents then delivers
        // anything the document queued.
        document_->NoteRecordsAppended(1, document_->Records().RecordCount());
        QCoreApplication::processEvents();
    }
    // The window gets the document, the fake dialogs, '.' as decimal separator and the channels to
    // check at first, with no parent. The run aborts if the window is never exposed, since later
    // pixel tests would be meaningless.
    ui::ChartWindow& OpenChart(const std::vector<std::size_t>& channels) {
        window_ = new ui::ChartWindow(*document_, dialogs_, '.', channels, nullptr);
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_)) qFatal("chart window not exposed");
        return *window_;
    }
    ui::ChartPlot& Plot() const { return window_->Plot(); }
    // Drawn, and drawn again as a first drawing may ask, so pixels map as the user sees them.
    void DrawSettled() const {
        Plot().replot();
        QCoreApplication::processEvents();
    }
    // Uses the channel index as the picker's row, so the list must hold every channel in index
    // order. Setting the check state is enough to change the plot.
    void Check(std::size_t channel, bool on) const {
        window_->Picker().List().item(static_cast<int>(channel))->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Combo index 1 is the time axis; the setup test relies on the same index.
    void UseTimeAxis() const { window_->XAxisBox().setCurrentIndex(1); }
    // Maps the key through the bottom axis of the value axis's own axis rect, because with stacked
    // panels each rect has its own x axis. The y coordinate is the middle of that value range.
    QPoint PixelOf(double key, QCPAxis* valueAxis) const {
        return {static_cast<int>(valueAxis->axisRect()->axis(QCPAxis::atBottom)->coordToPixel(key)),
                static_cast<int>(valueAxis->coordToPixel(valueAxis->range().center()))};
    }
    QString Path(const QString& name) const { return QString::fromStdString(folder_->File(name.toStdString())); }
    // An unopenable or missing file gives an empty array, so a missing export fails the
    // comparisons that follow instead of stopping the run.
    static QByteArray Bytes(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

private slots:
    void init() {
        folder_ = std::make_unique<test::TempFolder>();
        document_ = std::make_unique<ui::TelemetryDocument>();
        // Clears the choices and errors of the previous test, since dialogs_ is a member and not
        // rebuilt.
        dialogs_ = FakeChartDialogs{};
        LoadTwoPasses();
    }
    // The window is deleted before the document it draws from, and the document before the folder.
    void cleanup() {
        delete window_;
        window_ = nullptr;
        document_.reset();
        folder_.reset();
    }

    // On the record axis every record is plotted, including the unstamped one, hence 21 points.
    // Two units share one panel, on the left and right axes. A third unit gives one panel per unit
    // over a shared x range, and Stack all gives one panel per channel.
    void checkedChannelsGiveGraphsOnAxesByUnit() {
        OpenChart({kBattery1Volt});
        QCOMPARE(Plot().Panels().size(), std::size_t{1});
        QVERIFY(Plot().GraphOf(kBattery1Volt) != nullptr);
        QCOMPARE(Plot().GraphOf(kBattery1Volt)->dataCount(), 21);

        // Same unit: the same axis. A second unit: the right-hand axis.
        Check(kBattery2Volt, true);
        Check(kBattery1Temp, true);
        QCOMPARE(Plot().Panels().size(), std::size_t{1});
        QCOMPARE(Plot().GraphOf(kBattery2Volt)->valueAxis(), Plot().GraphOf(kBattery1Volt)->valueAxis());
        QCOMPARE(Plot().GraphOf(kBattery1Volt)->valueAxis()->axisType(), QCPAxis::atLeft);
        QCOMPARE(Plot().GraphOf(kBattery1Volt)->valueAxis()->label(), QStringLiteral("V"));
        QCOMPARE(Plot().GraphOf(kBattery1Temp)->valueAxis()->axisType(), QCPAxis::atRight);
        QCOMPARE(Plot().GraphOf(kBattery1Temp)->valueAxis()->label(), QStringLiteral("C"));
        QVERIFY(Plot().GraphOf(kBattery1Temp)->valueAxis()->visible());
        QVERIFY(Plot().GraphOf(kBattery1Temp)->name().endsWith(QStringLiteral("(right axis)")));
        QVERIFY(!Plot().GraphOf(kBattery1Volt)->name().contains(QStringLiteral("right")));

        // A third unit stacks a panel per unit over one x axis.
        Check(kBattery1Curr, true);
        QCOMPARE(Plot().Panels().size(), std::size_t{3});
        QCOMPARE(Plot().axisRectCount(), 3);
        // Setting the V panel's x range must also move the mA panel, showing that the panels share
        // their key range.
        Plot().ValueAxis("V")->axisRect()->axis(QCPAxis::atBottom)->setRange(3, 8);
        QCOMPARE(Plot().ValueAxis("mA")->axisRect()->axis(QCPAxis::atBottom)->range(), QCPRange(3, 8));

        window_->StackAllBox().setChecked(true);
        // Four checked channels, each in its own panel; unchecking battery 2 drops a panel and its
        // graph.
        QCOMPARE(Plot().Panels().size(), std::size_t{4});
        Check(kBattery2Volt, false);
        QCOMPARE(Plot().Panels().size(), std::size_t{3});
        QVERIFY(Plot().GraphOf(kBattery2Volt) == nullptr);
    }

    // A state channel is drawn as left steps. A text ticker names values 0, 1 and 2, and the
    // legend gives its minimum and maximum as names. Asking for a running mean leaves the state
    // channel's mean graph hidden while the line keeps its steps.
    void stateChannelsAreStepsNamedOnTheirAxis() {
        OpenChart({kAdcsStatus});
        QCPGraph* graph = Plot().GraphOf(kAdcsStatus);
        QCOMPARE(graph->lineStyle(), QCPGraph::lsStepLeft);
        auto ticker = graph->valueAxis()->ticker().dynamicCast<QCPAxisTickerText>();
        QVERIFY(ticker);
        QCOMPARE(ticker->ticks().value(0), QStringLiteral("OFF"));
        QCOMPARE(ticker->ticks().value(1), QStringLiteral("DETUMB"));
        QCOMPARE(ticker->ticks().value(2), QStringLiteral("DETERM"));
        // Its legend names the states seen; a mean of states names none.
        QCOMPARE(graph->name(), QStringLiteral("Status ADCS   min OFF   max DETERM"));
        window_->RunningMeanBox().setValue(3);
        QVERIFY(!Plot().MeanGraphOf(kAdcsStatus)->visible());
        QCOMPARE(Plot().GraphOf(kAdcsStatus)->lineStyle(), QCPGraph::lsStepLeft);
    }

    // On the time axis the unstamped record is dropped and told in the info label. The hour
    // between the passes adds one NaN point, so there are 20 points plus 1. Keys never decrease,
    // and the NaN shares its key with the last point of the first pass.
    void timeAxisBreaksTheLineBetweenPasses() {
        OpenChart({kBattery1Volt, kBattery1Temp});
        UseTimeAxis();
        QCPGraph* graph = Plot().GraphOf(kBattery1Volt);
        // 20 stamped records and one break; the record without a stamp is left out and told.
        QCOMPARE(graph->dataCount(), 21);
        int breaks = 0;
        double previousKey = -1;
        for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point) {
            QVERIFY(point->key >= previousKey);
            previousKey = point->key;
            if (std::isnan(point->value)) {
                ++breaks;
                // At the last record of the first pass, so a step ends there too.
                QCOMPARE(point->key, static_cast<double>(kFirstPass + 90));
            }
        }
        QCOMPARE(breaks, 1);
        QCOMPARE(graph->data()->constBegin()->key, static_cast<double>(kFirstPass));
        QVERIFY(window_->InfoLabel().text().contains(QStringLiteral("1 records without a time stamp left out")));

        // A gap limit over the hour joins the passes.
        window_->GapLimitBox().setValue(4000);
        QCOMPARE(Plot().GraphOf(kBattery1Volt)->dataCount(), 20);
        // Under the spacing every record stands alone: no line, so each is a dot.
        window_->GapLimitBox().setValue(5);
        QCOMPARE(Plot().LonePointsOf(kBattery1Volt)->dataCount(), 20);
        window_->GapLimitBox().setValue(0);
        QCOMPARE(Plot().LonePointsOf(kBattery1Volt)->dataCount(), 0);
    }

    // Days on the time axis begin at 00:00 UTC, also where the system keeps another zone.
    void timeTicksAreWholeUtcTimesWhateverTheZone() {
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        tzset();
        document_->BeginNewLoad({});
        // Four records, one day apart and then a day and a half, give a range in which day ticks
        // are likely.
        for (const std::int64_t seconds : {0, 86400, 2 * 86400, 3 * 86400 + 43200}) AddRecord(seconds, 3.9, 20);
        document_->NoteRecordsAppended(1, 4);
        OpenChart({kBattery1Volt});
        UseTimeAxis();
        window_->resize(1600, 700);
        // Drawn twice after the resize, so the ticks come from the final layout.
        DrawSettled();
        DrawSettled();
        QCPAxis* keys = Plot().ValueAxis("V")->axisRect()->axis(QCPAxis::atBottom);
        const QVector<double> ticks = keys->tickVector();
        const QVector<QString> labels = keys->tickVectorLabels();
        if (zone.isNull()) qunsetenv("TZ"); else qputenv("TZ", zone);
        tzset();
        QVERIFY2(ticks.size() >= 3, qPrintable(QString::number(ticks.size())));
        const double step = ticks[1] - ticks[0];
        // The step must divide a day or be whole days, and every tick must be a multiple of it.
        // Both together put ticks on UTC day boundaries.
        QVERIFY(std::fmod(86400.0, step) == 0 || std::fmod(step, 86400.0) == 0);
        for (int i = 0; i < ticks.size(); ++i) {
            QCOMPARE(std::fmod(ticks[i], step), 0.0);
            const QString stamp = QString::fromStdString(StampOfMicroseconds(static_cast<std::int64_t>(ticks[i]) * 1000000));
            // Each label is the stamp's time part, from character 11 on, above its date part, the
            // first 10 characters.
            QCOMPARE(labels[i], stamp.mid(11) + QLatin1Char('\n') + stamp.left(10));
        }
        QVERIFY(labels.join(QLatin1Char(' ')).contains(QStringLiteral("00:00:00\n2026-04-22")));
    }

    // Board times near 1.8·10⁹ a few seconds apart: every tick's label is its
    // own, whole numbers in all their digits; zoomed in below a second, with
    // the decimals the step needs.
    void largeWholeNumbersGetDistinctLabels() {
        document_->BeginNewLoad({});
        for (int i = 0; i < 40; ++i) {
            TelemetryRecord* record = document_->Workspace().Store.Append();
            *record = TelemetryRecord{};
            record->Values[0] = static_cast<double>(kFirstPass + 10 * i);
        }
        document_->NoteRecordsAppended(1, 40);
        OpenChart({0});
        window_->resize(1000, 700);
        DrawSettled();
        DrawSettled();
        // The value axis is looked up by the key stored in the value-axis combo's current item.
        QCPAxis* values = Plot().ValueAxis(window_->ValueAxisBox().currentData().toString().toStdString());
        QVERIFY(values != nullptr);
        const auto checkLabels = [&](int decimals) {
            values->parentPlot()->replot();
            const QVector<double> ticks = values->tickVector();
            const QVector<QString> labels = values->tickVectorLabels();
            QVERIFY2(ticks.size() >= 3, qPrintable(QString::number(ticks.size())));
            for (int i = 0; i < ticks.size(); ++i) {
                QCOMPARE(labels[i], QString::number(ticks[i], 'f', decimals));
                if (i > 0) QVERIFY2(labels[i] != labels[i - 1], qPrintable(labels[i]));
            }
        };
        checkLabels(0);
        values->setRange(kFirstPass + 0.2, kFirstPass + 0.6);
        checkLabels(2);
        // Small numbers keep QCustomPlot's own labels.
        values->setRange(0, 5);
        values->parentPlot()->replot();
        QVERIFY(values->tickVectorLabels().contains(QStringLiteral("1")));
    }

    // The mark follows ShowRecord on both axes. Record 11 has no stamp and so no place on the time
    // axis, which gives a mark of 0. A click is then made at 3620 s.
    void markerFollowsTheShownRecordAndAClickShowsOne() {
        OpenChart({kBattery1Volt});
        document_->ShowRecord(5);
        QCOMPARE(Plot().MarkedRecord(), 5);
        UseTimeAxis();
        QCOMPARE(Plot().MarkedRecord(), 5);
        // The record without a stamp has no place on a time axis.
        document_->ShowRecord(11);
        QCOMPARE(Plot().MarkedRecord(), 0);

        // The second pass alone, so its records stand pixels apart.
        QCPAxis* axis = Plot().GraphOf(kBattery1Volt)->valueAxis();
        axis->axisRect()->axis(QCPAxis::atBottom)->setRange(kFirstPass + 3590, kFirstPass + 3700);
        DrawSettled();
        // Record 12 is at 3600 s, 13 at 3610 s and 14 at 3620 s, so the click lands on record 14.
        QTest::mouseClick(&Plot(), Qt::LeftButton, {}, PixelOf(static_cast<double>(kFirstPass + 3600 + 20), axis));
        // Record 14: the third of the second pass.
        QTRY_COMPARE(document_->ShownRecord(), 14);
        QCOMPARE(Plot().MarkedRecord(), 14);
    }

    // Wheel up zooms the keys and keeps automatic y, while Shift+wheel zooms the values and turns
    // automatic y off in both the plot and its box. A right-button box selects a key range, Home
    // restores the full view, a left drag pans, and a double click restores the view again.
    void navigationZoomsPansAndResets() {
        OpenChart({kBattery1Volt});
        DrawSettled();
        const QCPRange all = Plot().KeyRange();
        QCPAxis* values = Plot().GraphOf(kBattery1Volt)->valueAxis();
        const QPoint middle = PixelOf(all.center(), values);
        // An angle delta of 120 is one wheel notch forward.
        QWheelEvent in(middle, Plot().mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Plot(), &in);
        QVERIFY(Plot().KeyRange().size() < all.size());
        QVERIFY(Plot().AutoY());

        const QCPRange valuesBefore = values->range();
        QWheelEvent shifted(middle, Plot().mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, Qt::ShiftModifier,
                            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Plot(), &shifted);
        QVERIFY(values->range().size() < valuesBefore.size());
        QVERIFY(!Plot().AutoY());
        QVERIFY(!window_->AutoYBox().isChecked());

        // A box drawn with the right button: x from record 3 to 6.
        Plot().ResetView();
        DrawSettled();
        // The box runs 20 pixels above and below the centre line, so it spans some values as well
        // as keys 3 to 6.
        const QPoint from = PixelOf(3, values) - QPoint(0, 20);
        const QPoint to = PixelOf(6, values) + QPoint(0, 20);
        QTest::mousePress(&Plot(), Qt::RightButton, {}, from);
        // The move is sent directly so that it carries the held right button in buttons(), as a
        // real drag does.
        QMouseEvent move(QEvent::MouseMove, to, Plot().mapToGlobal(to), Qt::NoButton, Qt::RightButton, {});
        QApplication::sendEvent(&Plot(), &move);
        QTest::mouseRelease(&Plot(), Qt::RightButton, {}, to);
        QVERIFY(std::fabs(Plot().KeyRange().lower - 3) < 0.1);
        QVERIFY(std::fabs(Plot().KeyRange().upper - 6) < 0.1);

        QTest::keyClick(&Plot(), Qt::Key_Home);
        QCOMPARE(Plot().KeyRange(), all);
        QVERIFY(Plot().AutoY());

        // Dragging with the left button pans x; a double click shows everything again.
        DrawSettled();
        const QPoint start = PixelOf(10, values);
        const QPoint end = start + QPoint(40, 0);
        QTest::mousePress(&Plot(), Qt::LeftButton, {}, start);
        QMouseEvent drag(QEvent::MouseMove, end, Plot().mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&Plot(), &drag);
        QTest::mouseRelease(&Plot(), Qt::LeftButton, {}, end);
        // Dragging 40 pixels to the right moves the range towards lower keys without changing its
        // width.
        QVERIFY(Plot().KeyRange().lower < all.lower);
        QCOMPARE(Plot().KeyRange().size(), all.size());
        QTest::mouseDClick(&Plot(), Qt::LeftButton, {}, PixelOf(10, values));
        QCOMPARE(Plot().KeyRange(), all);
    }

    // ToolTipText is asked for by record number. Record 14 gives a time line, the volts with two
    // decimals and unit, and its ADCS state as a name. Record 11 has no stamp, so its time line is
    // left out, and its ADCS value 0 is named OFF.
    void hoverTellsTheRecordsTimeAndValues() {
        OpenChart({kBattery1Volt, kAdcsStatus});
        QCOMPARE(Plot().ToolTipText(14), QStringLiteral("Record 14\n2026-04-21 11:30:20 UTC\n"
                                                        "Battery 1 Volt: 3.82 V\nStatus ADCS: DETERM"));
        QCOMPARE(Plot().ToolTipText(11), QStringLiteral("Record 11\nBattery 1 Volt: 4.50 V\nStatus ADCS: OFF"));
    }

    // With automatic y off, the typed range is applied by the button and survives a change of
    // keys. Turning automatic y back on fits the values in view.
    void typedValueRangeHoldsUntilAutoY() {
        OpenChart({kBattery1Volt});
        window_->AutoYBox().setChecked(false);
        window_->ValueFromBox().setText(QStringLiteral("3.5"));
        window_->ValueToBox().setText(QStringLiteral("4.25"));
        window_->SetRangeButton().click();
        QCOMPARE(Plot().ValueAxis("V")->range(), QCPRange(3.5, 4.25));
        // Keys 2 to 5 show records 2 to 5 of the first pass.
        Plot().ValueAxis("V")->axisRect()->axis(QCPAxis::atBottom)->setRange(2, 5);
        QCOMPARE(Plot().ValueAxis("V")->range(), QCPRange(3.5, 4.25));
        window_->AutoYBox().setChecked(true);
        // Records 2 to 5 of the first pass: 3.91 to 3.94.
        QVERIFY(Plot().ValueAxis("V")->range().lower > 3.85);
        QVERIFY(Plot().ValueAxis("V")->range().upper < 4.0);
    }

    // Keys 0.5 to 3.5 show records 1 to 3, with 20, 21 and 22 C, so the legend gives a minimum of
    // 20, a maximum of 22 and a mean of 21.
    void legendTellsTheVisibleStatistics() {
        OpenChart({kBattery1Temp});
        Plot().ValueAxis("C")->axisRect()->axis(QCPAxis::atBottom)->setRange(0.5, 3.5);
        QCOMPARE(Plot().GraphOf(kBattery1Temp)->name(),
                 QStringLiteral("Battery 1 Temp [C]   min 20.00   max 22.00   mean 21.00"));
        window_->RunningMeanBox().setValue(3);
        QCPGraph* mean = Plot().MeanGraphOf(kBattery1Temp);
        QVERIFY(mean->visible());
        // With a window of 3, the third mean point averages 20, 21 and 22, which gives 21.
        QCOMPARE((mean->data()->constBegin() + 2)->value, 21.0);
    }

    // A running mean is drawn for every checked channel. ToggleMeanOf, the right-click action,
    // removes one channel's mean, and CurrentSetup then lists only the remaining channel. A
    // channel checked later starts without a mean.
    void runningMeanIsDrawnForTheChosenChannels() {
        OpenChart({kBattery1Volt, kBattery1Temp});
        window_->RunningMeanBox().setValue(3);
        QVERIFY(Plot().MeanGraphOf(kBattery1Volt)->visible());
        QVERIFY(Plot().MeanGraphOf(kBattery1Temp)->visible());
        // A right-click in the list takes one channel's mean away; the others keep theirs.
        window_->Picker().ToggleMeanOf(kBattery1Temp);
        QVERIFY(Plot().MeanGraphOf(kBattery1Volt)->visible());
        QVERIFY(!Plot().MeanGraphOf(kBattery1Temp)->visible());
        QCOMPARE(Plot().CurrentSetup().runningMeanChannels.value_or(std::vector<std::size_t>{}),
                 std::vector<std::size_t>{kBattery1Volt});
        // A channel checked later gets none until chosen.
        Check(kBattery2Volt, true);
        QVERIFY(!Plot().MeanGraphOf(kBattery2Volt)->visible());
        QVERIFY(Plot().MeanGraphOf(kBattery1Volt)->visible());
        window_->Picker().ToggleMeanOf(kBattery2Volt);
        QVERIFY(Plot().MeanGraphOf(kBattery2Volt)->visible());
    }

    // Appending keeps the same graph object and adds points. A record at 3700 s, 10 s after the
    // last one, adds one point. A record at 10800 s adds a NaN break and a point, so the count
    // grows by 3 in all, with the break second from the end.
    void liveRecordsAreAppended() {
        OpenChart({kBattery1Volt});
        UseTimeAxis();
        QCPGraph* graph = Plot().GraphOf(kBattery1Volt);
        const int before = graph->dataCount();
        AddRecord(3600 + 100, 3.99, 19);
        const int count = document_->Records().RecordCount();
        document_->NoteRecordsAppended(count, count);
        QCOMPARE(Plot().GraphOf(kBattery1Volt), graph);
        QCOMPARE(graph->dataCount(), before + 1);
        QCOMPARE((graph->data()->constEnd() - 1)->value, 3.99);
        // Two hours later: a new pass, after a break.
        AddRecord(3 * 3600, 4.01, 19);
        document_->NoteRecordsAppended(count + 1, count + 1);
        QCOMPARE(graph->dataCount(), before + 3);
        QVERIFY(std::isnan((graph->data()->constEnd() - 2)->value));

        // A live pass from an empty store: the first records give the gap limit.
        // The fixed value range of the last load goes with it.
        Plot().SetValueRange("V", {0, 5});
        document_->BeginNewLoad({});
        QCoreApplication::processEvents();
        QVERIFY(Plot().AutoY());
        // Records are announced one at a time, as in a live pass. Their 10 s spacing sets the
        // limit, so the 3570 s jump to 3600 s breaks: five points plus one NaN.
        for (const std::int64_t seconds : {0, 10, 20, 30, 3600}) {
            AddRecord(seconds, 3.7, 10);
            const int record = document_->Records().RecordCount();
            document_->NoteRecordsAppended(record, record);
        }
        graph = Plot().GraphOf(kBattery1Volt);
        QCOMPARE(graph->dataCount(), 6);
        // The range boxes tell the fitted range of the new records.
        QCOMPARE(window_->ValueFromBox().text(), QStringLiteral("%1").arg(Plot().ValueAxis("V")->range().lower, 0, 'f', 2));
        QVERIFY(std::isnan((graph->data()->constEnd() - 2)->value));
    }

    // The automatic limit is five times the median spacing of all records
    // shown, not of the first ones to arrive.
    void automaticGapLimitFollowsTheRecordsAsTheyCome() {
        document_->BeginNewLoad({});
        OpenChart({kBattery1Volt});
        UseTimeAxis();
        const auto append = [this](std::initializer_list<std::int64_t> times) {
            const int first = document_->Records().RecordCount() + 1;
            for (const std::int64_t seconds : times) AddRecord(seconds, 3.9, 20);
            document_->NoteRecordsAppended(first, document_->Records().RecordCount());
        };
        // A first file one second apart, then a second thirty seconds apart.
        append({0, 1, 2});
        append({32, 62, 92, 122, 152});
        QCPGraph* graph = Plot().GraphOf(kBattery1Volt);
        QCOMPARE(Plot().Series().gapLimitSeconds, 150.0);
        QCOMPARE(Plot().Series().breaks, 0);
        QCOMPARE(graph->dataCount(), 8);
        QCOMPARE(Plot().LonePointsOf(kBattery1Volt)->dataCount(), 0);
    }

    // Each export gets a path and size from the fake dialog. The PNG must start with the PNG
    // signature and have the requested size. The SVG's root element must carry the size as its
    // viewBox, and the PDF must be one page of that many points.
    void picturesAreWrittenInTheChosenFormatAndSize() {
        OpenChart({kBattery1Volt, kBattery1Temp});
        document_->ShowRecord(5);
        dialogs_.picture = ui::PictureChoice{Path(QStringLiteral("chart.png")), QSize(800, 500)};
        window_->ExportPictureAction().trigger();
        const QImage png = QImage(Path(QStringLiteral("chart.png"))).convertToFormat(QImage::Format_RGB32);
        QVERIFY(Bytes(Path(QStringLiteral("chart.png"))).startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(png.size(), QSize(800, 500));
        // The window's line at the shown record stays out of the picture, and stays in the window.
        const auto pixelsOf = [](const QImage& image, QRgb colour) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour ? 1 : 0;
            }
            return count;
        };
        // The picture has no pixel of the shown record's line colour, while the grab of the window
        // has many. A second colour in the picture shows it is not blank.
        QCOMPARE(pixelsOf(png, qRgb(220, 0, 0)), 0);
        QVERIFY(pixelsOf(png, qRgb(0, 114, 178)) > 50);
        QVERIFY(pixelsOf(Plot().grab().toImage().convertToFormat(QImage::Format_RGB32), qRgb(220, 0, 0)) > 50);

        dialogs_.picture = ui::PictureChoice{Path(QStringLiteral("chart.svg")), QSize(640, 400)};
        window_->ExportPictureAction().trigger();
        QXmlStreamReader svg(Bytes(Path(QStringLiteral("chart.svg"))));
        QString viewBox;
        int elements = 0;
        while (!svg.atEnd()) {
            if (svg.readNext() != QXmlStreamReader::StartElement) continue;
            if (++elements == 1) {
                QCOMPARE(svg.name().toString(), QStringLiteral("svg"));
                viewBox = svg.attributes().value(QStringLiteral("viewBox")).toString();
            }
        }
        QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
        QCOMPARE(viewBox, QStringLiteral("0 0 640 400"));
        QVERIFY(elements > 20);

        dialogs_.picture = ui::PictureChoice{Path(QStringLiteral("chart.pdf")), QSize(600, 300)};
        window_->ExportPictureAction().trigger();
        const QByteArray pdf = Bytes(Path(QStringLiteral("chart.pdf")));
        QVERIFY(pdf.startsWith("%PDF-"));
        // One page of 600 × 300 points.
        QVERIFY(pdf.contains("/MediaBox [0 0 600.000000 300.000000]"));

        // A .gif name is refused: no file is written and one error names the accepted endings.
        dialogs_.picture = ui::PictureChoice{Path(QStringLiteral("chart.gif")), QSize(600, 300)};
        window_->ExportPictureAction().trigger();
        QVERIFY(!QFile::exists(Path(QStringLiteral("chart.gif"))));
        QCOMPARE(dialogs_.errors.size(), 1);
        QVERIFY(dialogs_.errors.front().contains(QStringLiteral("not a .png, .svg or .pdf name")));
        QVERIFY(dialogs_.pictureProposal.endsWith(QStringLiteral("chart.png")));
    }

    // Keys 3595 to 3625 s show records 12 to 14. Each CSV row gives the record, its ISO time in
    // UTC and the values as plotted, printed in their shortest form (3.8, not 3.80). The file ends
    // with a newline, which makes an empty fifth element after splitting.
    void visibleDataGoesToCsvAsPlotted() {
        OpenChart({kBattery1Volt, kBattery1Temp});
        UseTimeAxis();
        // The second pass's first three records, 3600 to 3620 s.
        Plot().ValueAxis("V")->axisRect()->axis(QCPAxis::atBottom)->setRange(kFirstPass + 3595, kFirstPass + 3625);
        dialogs_.dataPath = Path(QStringLiteral("visible.csv"));
        window_->ExportDataAction().trigger();
        const QStringList lines = QString::fromUtf8(Bytes(*dialogs_.dataPath)).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("record,time_utc,Battery 1 Volt [V],Battery 1 Temp [C]"));
        QCOMPARE(lines.value(1), QStringLiteral("12,2026-04-21T11:30:00Z,3.8,10"));
        QCOMPARE(lines.value(2), QStringLiteral("13,2026-04-21T11:30:10Z,3.81,11"));
        QCOMPARE(lines.value(3), QStringLiteral("14,2026-04-21T11:30:20Z,3.82,12"));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.value(4), QString());
    }

    // Saves a setup with time axis, stacking, a mean of 4, a gap limit of 600 s, a fixed C range
    // and a key range. It then loads that setup into a new window that started with another
    // channel. Every saved part must come back, channels in their saved order included, and the
    // fixed range leaves automatic y off.
    void setupRoundTripsThroughItsFile() {
        OpenChart({kBattery1Temp, kBattery1Volt});
        UseTimeAxis();
        window_->StackAllBox().setChecked(true);
        window_->RunningMeanBox().setValue(4);
        window_->GapLimitBox().setValue(600);
        Plot().SetValueRange("C", {5, 45});
        Plot().ValueAxis("C")->axisRect()->axis(QCPAxis::atBottom)->setRange(kFirstPass + 3500, kFirstPass + 3700);
        const ChartSetup saved = Plot().CurrentSetup();
        dialogs_.setupPath = Path(QStringLiteral("view.json"));
        window_->SaveSetupAction().trigger();
        QVERIFY(QFile::exists(*dialogs_.setupPath));
        // The next OpenChart assigns window_ again, so cleanup deletes only the second window.
        delete window_;

        OpenChart({kAdcsStatus});
        window_->LoadSetupAction().trigger();
        const ChartSetup loaded = Plot().CurrentSetup();
        QCOMPARE(loaded.channels, (std::vector<std::size_t>{kBattery1Temp, kBattery1Volt}));
        QCOMPARE(window_->Picker().CheckedChannels(), loaded.channels);
        QVERIFY(loaded.xMode == ChartAxisMode::Time);
        QCOMPARE(window_->XAxisBox().currentIndex(), 1);
        QVERIFY(loaded.stackAll);
        QCOMPARE(loaded.runningMeanWindow, 4);
        QCOMPARE(loaded.gapLimitSeconds.value_or(0), 600.0);
        QVERIFY(!loaded.autoY);
        QCOMPARE(Plot().KeyRange(), QCPRange(kFirstPass + 3500, kFirstPass + 3700));
        QCOMPARE(Plot().ValueAxis("C")->range(), QCPRange(5, 45));
        QCOMPARE(loaded.yRanges.size(), saved.yRanges.size());

        // A file that is no setup changes nothing and is told.
        QFile bad(Path(QStringLiteral("bad.json")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Channel 99 makes the file no valid setup: the checked channels stay as they were, and
        // exactly one error is told.
        bad.write(R"({"format": "pelorin-chart", "version": 1, "channels": [99]})");
        bad.close();
        dialogs_.setupPath = Path(QStringLiteral("bad.json"));
        window_->LoadSetupAction().trigger();
        QCOMPARE(window_->Picker().CheckedChannels(), loaded.channels);
        QCOMPARE(dialogs_.errors.size(), 1);
    }

    // The controls show the chart's model and hand only the user's changes
    // back: a loaded setup is one change, kept as it was read, also where a
    // box shows less of it; each change in a control is one change.
    void controlsShowTheModelWithoutTellingItBack() {
        // A local listener that records every change it is told, in order.
        struct Counter : ChartModelListener {
            std::vector<ChartChange> changes;
            void ChartChanged(const ChartChange& change) override { changes.push_back(change); }
        } counter;
        OpenChart({kBattery1Volt});
        Plot().Model().AddListener(&counter);
        QFile file(Path(QStringLiteral("precise.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"format": "pelorin-chart", "version": 1, "channels": [23, 6], "x": "time",
                      "stack_all": true, "gap_limit_s": 600.12345, "running_mean": 4, "auto_y": false,
                      "y_ranges": [{"axis": "C", "lower": 5, "upper": 45}]})");
        file.close();
        dialogs_.setupPath = Path(QStringLiteral("precise.json"));
        window_->LoadSetupAction().trigger();
        QCOMPARE(counter.changes.size(), std::size_t{1});
        QVERIFY(counter.changes.front().layout);
        QCOMPARE(window_->GapLimitBox().value(), 600.123);
        QCOMPARE(Plot().CurrentSetup().gapLimitSeconds.value_or(0), 600.12345);
        QCOMPARE(window_->RunningMeanBox().value(), 4);
        QVERIFY(window_->StackAllBox().isChecked());
        QVERIFY(!window_->AutoYBox().isChecked());
        QCOMPARE(window_->XAxisBox().currentIndex(), 1);

        counter.changes.clear();
        window_->RunningMeanBox().setValue(6);
        window_->AutoYBox().setChecked(true);
        window_->StackAllBox().setChecked(false);
        QCOMPARE(counter.changes.size(), std::size_t{3});
        QVERIFY(counter.changes[0].means && !counter.changes[0].layout);
        QVERIFY(counter.changes[1].autoY);
        QVERIFY(counter.changes[2].layout);
        QCOMPARE(Plot().CurrentSetup().gapLimitSeconds.value_or(0), 600.12345);
        Plot().Model().RemoveListener(&counter);
    }
};

// The chart window from the main window: its menu, Ctrl+K and a double
// click on the embedded chart open one with the selected channel.
class ChartWindowOpeningTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // With channel 23 selected, the Chart menu opens a window that checks only that channel and
    // plots one point per record, with focus on the plot. Ctrl+K and a double click in the
    // embedded chart each open one more window. A later load is drawn in the first window, which
    // QTRY_COMPARE waits for.
    void menuShortcutAndDoubleClickOpenAChartWindow() {
        OpenWindow();
        OpenWith({SamplePass()});
        window_->Document().SelectChannel(23);
        Trigger(QStringLiteral("MenuChartOpen"));
        QCOMPARE(window_->ChartWindows().size(), 1);
        ui::ChartWindow* chart = window_->ChartWindows().front();
        QCOMPARE(chart->Picker().CheckedChannels(), (std::vector<std::size_t>{23}));
        QCOMPARE(chart->Plot().GraphOf(23)->dataCount(), window_->Document().Records().RecordCount());
        // Home reaches the chart without a click into it first.
        QCOMPARE(chart->focusWidget(), &chart->Plot());

        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        QTest::keyClick(window_.get(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(window_->ChartWindows().size(), 2);

        ui::ChannelChart& embedded = window_->Chart();
        // The centre of the embedded chart's axis rect lies inside the plot area.
        const QPoint middle = embedded.axisRect()->rect().center();
        QTest::mouseDClick(&embedded, Qt::LeftButton, {}, middle);
        QCOMPARE(window_->ChartWindows().size(), 3);

        // A new load is drawn in every chart window.
        OpenWith({ThreeRecordCapture()});
        QTRY_COMPARE(chart->Plot().GraphOf(23)->dataCount(), 3);
    }
};

// Runs both suites and adds their results, so the sum is nonzero when either suite has a failure.
int RunChartWindowTest(int argc, char** argv) {
    ChartWindowTest chart;
    ChartWindowOpeningTest opening;
    return QTest::qExec(&chart, argc, argv) + QTest::qExec(&opening, argc, argv);
}

#include "ChartWindowTest.moc"
