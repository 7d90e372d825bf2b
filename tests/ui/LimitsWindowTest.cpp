/*
 * Checks how the limits read from limits.json in the fixture's folder show in the main window's
 * value boxes, its small chart, the chart window, the out-of-limits table and the status line.
 * Most tests write the file before OpenWindow, since that is when it is read, and then load
 * PassCrossingTheLimits. That capture's five records take Battery 1 Volt through green, yellow,
 * red, green and yellow, with Op Mode SAVE at the third record, so the limit state of each record
 * is known. Private helpers count the small chart's dot graphs and visible bands and find a
 * widget's most common pixel colour. One test appends records to a live document by hand to check
 * how new excursions are announced.
 */
#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <algorithm>
#include <map>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "ui/ChannelChart.h"
#include "ui/ChannelPicker.h"
#include "ui/ChartPlot.h"
#include "ui/ChartWindow.h"
#include "ui/LimitTint.h"
#include "ui/LimitsController.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::Bytes;
using pelorin::synth::KissEncode;
using pelorin::synth::TimestampFrame;
using pelorin::test::TelemetryFrameWith;

namespace {

// Battery 1 Volt below 6.6 V is yellow, below 6 V red; Op Mode SAVE yellow.
const std::string kLimits = R"({
  "format": "pelorin-limits",
  "version": 1,
  "channels": {
    "Battery 1 Volt": {"why": "the test's", "red": {"below": 6.0}, "yellow": {"below": 6.6}},
    "Op Mode": {"why": "the test's", "states": {"SAVE": "yellow"}}
  }
}
)";

// Battery 1 Volt of a raw byte: 9.773327188 - 0.03804 * raw.
constexpr std::uint8_t kGreen = 62;    // 7.41 V
// 9.773327188 - 0.03804 * 91 = 6.31 V, below 6.6 V but not below 6.0 V: yellow only.
constexpr std::uint8_t kYellow = 91;   // 6.31 V
// 9.773327188 - 0.03804 * 112 = 5.51 V, below 6.0 V: red.
constexpr std::uint8_t kRed = 112;     // 5.51 V

}  // namespace

class LimitsWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    void valueBoxesOutOfLimitsAreTintedFramedAndNameTheirBound() {
        folder_->Write("limits.json", kLimits);
        // With ',' passed here, Value(6) reads "5,51" rather than "5.51".
        OpenWindow(',');
        OpenWith({PassCrossingTheLimits()});
        auto* battery = Child<QLineEdit>(QStringLiteral("Text1_6"));
        auto* mode = Child<QLineEdit>(QStringLiteral("Text1_4"));
        auto* otherBattery = Child<QLineEdit>(QStringLiteral("Text1_7"));
        const auto show = [&](int record) { window_->Document().ShowRecord(record); };
        // Before any record is shown, the status line says nothing of limits.
        QVERIFY(!Status().contains(QStringLiteral("limits")));
        // Record 1 is green: no style sheet, and no bound in the tooltip.
        show(1);
        QCOMPARE(ui::LimitTint::Of(battery), LimitColour::Green);
        QVERIFY(battery->styleSheet().isEmpty());
        QVERIFY(!battery->toolTip().contains(QStringLiteral("below")));
        show(3);
        QCOMPARE(Value(6), QStringLiteral("5,51"));
        QCOMPARE(ui::LimitTint::Of(battery), LimitColour::Red);
        // Also without colour: a solid frame for red, a dashed one for yellow.
        QVERIFY(battery->styleSheet().contains(QStringLiteral("solid")));
        QVERIFY2(battery->toolTip().endsWith(QStringLiteral("red: below 6 V")), qPrintable(battery->toolTip()));
        // Op Mode is SAVE only in record 3, so its box is yellow there, with a dashed frame.
        QCOMPARE(ui::LimitTint::Of(mode), LimitColour::Yellow);
        QVERIFY(mode->styleSheet().contains(QStringLiteral("dashed")));
        QVERIFY(mode->toolTip().endsWith(QStringLiteral("yellow: state SAVE")));
        QCOMPARE(ui::LimitTint::Of(otherBattery), LimitColour::Green);
        // The count is of channels, here Battery 1 Volt and Op Mode; Battery 2 Volt, in box 7,
        // stays green.
        QCOMPARE(Status(), QStringLiteral("2 channels out of limits"));
        // The small chart draws the channel's bounds as bands: red below 6 V, yellow from 6 to 6.6 V.
        window_->Document().SelectChannel(6);
        // Channel 6 has a red and a yellow bound, so two bands; channel 7 has none.
        QCOMPARE(VisibleBands(), 2);
        window_->Document().SelectChannel(7);
        QCOMPARE(VisibleBands(), 0);
        // Record 2: the battery is yellow at 6.31 V and Op Mode is no longer SAVE, so the count
        // drops to the singular "1 channel".
        show(2);
        QCOMPARE(ui::LimitTint::Of(battery), LimitColour::Yellow);
        QCOMPARE(ui::LimitTint::Of(mode), LimitColour::Green);
        QVERIFY(mode->styleSheet().isEmpty());
        QVERIFY(!mode->toolTip().contains(QStringLiteral("SAVE")));
        QCOMPARE(Status(), QStringLiteral("1 channel out of limits"));
        show(4);
        QCOMPARE(ui::LimitTint::Of(battery), LimitColour::Green);
        QCOMPARE(Status(), QStringLiteral("All channels within limits"));
        // A load's summary says it too, for the record it shows.
        OpenWith({Capture("red.kss", KissEncode(TelemetryFrameWith(1, 3, kRed)))});
        QVERIFY2(Status().endsWith(QStringLiteral(" from 1 file; 2 channels out of limits")), qPrintable(Status()));
    }

    // The small chart marks the points out of limits with dots of their
    // colour, its bands show through its bars, and the charted channel's
    // highlight is no shade of the yellow tint.
    void theSmallChartShowsLimitsAndTheHighlightIsApartFromTheTint() {
        folder_->Write("limits.json", kLimits);
        OpenWindow();
        OpenWith({PassCrossingTheLimits()});
        window_->Document().SelectChannel(6);
        // Records 2 and 5 of the pass are yellow, record 3 red.
        QCOMPARE(SmallChartDots(), std::make_pair(2, 1));
        ui::ChannelChart& chart = window_->Chart();
        QVERIFY(chart.DrawsBars());
        chart.replot();
        const QImage picture = chart.toPixmap().toImage();
        // Record 4 (7.41 V; the line of the shown record stands at 1) stands
        // through the red band below 6 V and above it.
        QCOMPARE(window_->Document().ShownRecord(), 1);
        // Record 4's bar reaches 7.41 V, so at 3 V it lies inside the red band and at 7 V above
        // both bands; a colour difference over 40 there shows the band tints the bar.
        const int x = static_cast<int>(chart.xAxis->coordToPixel(4));
        const QColor inBand = picture.pixelColor(x, static_cast<int>(chart.yAxis->coordToPixel(3.0)));
        const QColor outside = picture.pixelColor(x, static_cast<int>(chart.yAxis->coordToPixel(7.0)));
        // Sum of the absolute differences of the three channels, e.g. (200,50,50) against
        // (200,200,200) gives 300.
        const int difference = std::abs(inBand.red() - outside.red()) + std::abs(inBand.green() - outside.green()) +
                               std::abs(inBand.blue() - outside.blue());
        QVERIFY2(difference > 40, qPrintable(QStringLiteral("%1 against %2").arg(inBand.name(), outside.name())));
        // Switched to a line, the dots stay.
        Child<QCheckBox>(QStringLiteral("Check1"))->click();
        QCOMPARE(SmallChartDots(), std::make_pair(2, 1));

        // Shown and exposed first, so grab below returns the painted boxes.
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->Document().ShowRecord(2);
        window_->Document().SelectChannel(7);
        auto* tinted = Child<QLineEdit>(QStringLiteral("Text1_6"));
        QCOMPARE(ui::LimitTint::Of(tinted), LimitColour::Yellow);
        // hsvHue is -1 for a grey colour, so the check below also requires the highlight to have a
        // hue at all.
        const int tint = MostOf(tinted).hsvHue();
        const int highlight = MostOf(Child<QLineEdit>(QStringLiteral("Text1_7"))).hsvHue();
        // Distance around the hue circle: hues 60 and 350 are min(290, 70) = 70 apart, short of
        // the 90 required.
        const int apart = std::min(std::abs(tint - highlight), 360 - std::abs(tint - highlight));
        QVERIFY2(highlight >= 0 && apart >= 90, qPrintable(QStringLiteral("hues %1 and %2").arg(tint).arg(highlight)));
    }

    // The chart window draws each charted channel's bounds on its own value
    // axis (Battery 1 Volt's two, none for Battery 2 Volt) and its points out
    // of limits in their colour; after a reload without limits, none at all.
    void theChartWindowDrawsEachChannelsBoundsAsBands() {
        folder_->Write("limits.json", kLimits);
        OpenWindow();
        OpenWith({PassCrossingTheLimits()});
        window_->Document().SelectChannel(6);
        ui::ChartWindow* chart = window_->OpenChartWindow();
        // Battery 1 Volt's red and yellow bounds give two bands.
        QCOMPARE(chart->Plot().LimitBandsShown(), 2);
        // Records 2 and 5 of the pass are yellow, record 3 red.
        QCOMPARE(chart->Plot().OutOfLimitsPointsShown(), std::make_pair(2, 1));
        // Adding channels 7 and 23 adds neither bands nor dots, so channels without limits draw
        // nothing.
        chart->Picker().SetCheckedChannels({6, 7, 23});
        QCOMPARE(chart->Plot().LimitBandsShown(), 2);
        QCOMPARE(chart->Plot().OutOfLimitsPointsShown(), std::make_pair(2, 1));
        // Opens the limits window, which holds the LimitsReload button used below.
        Trigger(QStringLiteral("MenuChartLimits"));
        // A file with no channels: after a reload, no band and no dot may remain.
        folder_->Write("limits.json", R"({"format": "pelorin-limits", "version": 1, "channels": {}})");
        Child<QPushButton>(QStringLiteral("LimitsReload"))->click();
        QCOMPARE(chart->Plot().LimitBandsShown(), 0);
        QCOMPARE(chart->Plot().OutOfLimitsPointsShown(), std::make_pair(0, 0));
    }

    void outOfLimitsListsEveryExcursionAndAClickShowsItsRecord() {
        folder_->Write("limits.json", kLimits);
        OpenWindow();
        OpenWith({PassCrossingTheLimits()});
        auto* menu = Child<QMenu>(QStringLiteral("MnuChart"));
        QVERIFY(menu->actions().contains(Child<QAction>(QStringLiteral("MenuChartOutOfLimits"))));
        QVERIFY(menu->actions().contains(Child<QAction>(QStringLiteral("MenuChartLimits"))));
        Trigger(QStringLiteral("MenuChartOutOfLimits"));
        auto* table = Child<QTableWidget>(QStringLiteral("ExcursionTable"));
        QVERIFY(!table->accessibleName().isEmpty());
        // Battery 1 Volt over records 2 to 3 (red at 3), Op Mode at 3, Battery 1 Volt again at 5.
        QCOMPARE(table->rowCount(), 3);
        const auto cell = [&](int row, int column) { return table->item(row, column)->text(); };
        QCOMPARE(cell(0, 0), QStringLiteral("Battery 1 Volt"));
        QCOMPARE(cell(0, 1), QStringLiteral("red"));
        QCOMPARE(cell(0, 2), QStringLiteral("2"));
        // Record 2 carries the stamp of loop index 1, "10:20:31".
        QCOMPARE(cell(0, 3), QStringLiteral("2016-04-21 10:20:31"));
        QCOMPARE(cell(0, 4), QStringLiteral("3"));
        QCOMPARE(cell(0, 5), QStringLiteral("2016-04-21 10:20:32"));
        QCOMPARE(cell(0, 6), QStringLiteral("5.51 V"));
        QCOMPARE(cell(1, 0), QStringLiteral("Op Mode"));
        QCOMPARE(cell(1, 1), QStringLiteral("yellow"));
        QCOMPARE(cell(1, 6), QStringLiteral("SAVE"));
        QCOMPARE(cell(2, 1), QStringLiteral("yellow"));
        QCOMPARE(cell(2, 2), QStringLiteral("5"));
        window_->Document().ShowRecord(1);
        // Clicks are emitted directly; each row's click, in columns 2, 0 and 4, shows that row's
        // record and charts its channel.
        emit table->cellClicked(0, 2);
        QCOMPARE(window_->Document().ShownRecord(), 2);
        QCOMPARE(window_->Document().SelectedChannel(), 6);
        emit table->cellClicked(1, 0);
        QCOMPARE(window_->Document().ShownRecord(), 3);
        QCOMPARE(window_->Document().SelectedChannel(), 4);
        emit table->cellClicked(2, 4);
        QCOMPARE(window_->Document().ShownRecord(), 5);
        // A new load lists its own excursions.
        OpenWith({Capture("green.kss", KissEncode(TelemetryFrameWith(1, 0, kGreen)))});
        QCOMPARE(table->rowCount(), 0);
    }

    void aFaultyFileIsToldWithItsLineAndNoLimitIsUsedUntilItIsMendedAndReloaded() {
        folder_->Write("limits.json", "{\n \"format\": \"pelorin-limits\",\n \"version\": 1,\n \"channels\": {\n"
                                      "  \"Battery 1 Volt\": {\"red\": {\"below\": 6.0}},\n"
                                      "  \"Op Mode\": {\"states\": {\"SAVE\": \"amber\"}}\n }\n}\n");
        OpenWindow();
        QVERIFY2(Status().contains(QStringLiteral("limits.json: line 6: Op Mode: states: SAVE: not")), qPrintable(Status()));
        QVERIFY(Status().endsWith(QStringLiteral("; no limits used")));
        OpenWith({PassCrossingTheLimits()});
        window_->Document().ShowRecord(3);
        // Not even the good line's limits.
        QCOMPARE(ui::LimitTint::Of(Child<QLineEdit>(QStringLiteral("Text1_6"))), LimitColour::Green);
        QVERIFY(window_->Document().Limits().Empty());
        Trigger(QStringLiteral("MenuChartLimits"));
        auto* text = Child<QLabel>(QStringLiteral("LimitsText"));
        // The limits window names the file by its full path.
        QVERIFY(text->text().contains(QString::fromStdString(folder_->File("limits.json"))));
        QVERIFY(text->text().contains(QStringLiteral("line 6")));
        folder_->Write("limits.json", kLimits);
        Child<QPushButton>(QStringLiteral("LimitsReload"))->click();
        QVERIFY2(text->text().contains(QStringLiteral("2 channels have limits")), qPrintable(text->text()));
        QCOMPARE(ui::LimitTint::Of(Child<QLineEdit>(QStringLiteral("Text1_6"))), LimitColour::Red);
        // After the reload the three excursions of the pass are found again, matching the table's
        // three rows.
        QCOMPARE(window_->Limits().Excursions().size(), 3u);
    }

    void aLivePassTellsEachNewExcursionInTheStatusLineAndToTheNotifierWhenAsked() {
        folder_->Write("limits.json", kLimits);
        OpenWindow();
        QStringList notified;
        // The first argument is ignored; only each notice's text is kept.
        window_->Limits().SetNotifier([&](const QString&, const QString& text) { notified << text; });
        auto& document = window_->Document();
        // An empty live load, so arrive builds the records one by one.
        document.BeginNewLoad({});
        document.SetLive(true);
        const auto arrive = [&](double battery) {
            // Appends one record with battery channel 6 and channel 3 set, then reports it at the
            // new record count, which is its position, so the limits see it.
            TelemetryRecord* record = document.Workspace().Store.Append();
            record->Timestamp = "2026-04-21 10:30:00";
            record->Values[6] = battery;
            record->Values[3] = 1;
            const int position = document.Records().RecordCount();
            document.NoteRecordsAppended(position, position);
        };
        arrive(7.4);
        // 7.4 V is green, so there is no excursion to tell.
        QVERIFY(!Status().contains(QStringLiteral("excursion")));
        arrive(5.5);
        QCOMPARE(Status(), QStringLiteral("New excursion: red Battery 1 Volt: record 2, 2026-04-21 10:30:00, worst "
                                          "5.50 V at record 2 (red: below 6 V)"));
        // The status line tells the excursion, but the notifier stays silent until
        // MenuChartNotifyExcursions is checked.
        QVERIFY(notified.isEmpty());
        Child<QAction>(QStringLiteral("MenuChartNotifyExcursions"))->setChecked(true);
        arrive(5.4);
        // The same excursion goes on: nothing new to tell.
        QVERIFY(notified.isEmpty());
        // 7.4 V ends the red run; 6.3 V at record 5 opens a new yellow excursion, the only one
        // told to the notifier.
        arrive(7.4);
        arrive(6.3);
        QCOMPARE(notified.size(), 1);
        QVERIFY(notified.first().startsWith(QStringLiteral("New excursion: yellow Battery 1 Volt: record 5")));
        QCOMPARE(window_->Limits().Excursions().size(), 2u);
        // Leaves live mode before cleanup tears the window down.
        document.SetLive(false);
    }

    void newMenuItemsHaveMnemonicsOfTheirOwn() {
        OpenWindow();
        QSet<QChar> mnemonics;
        // Items without '&' are skipped; only the first '&' of each text is read, and lower-cased
        // keys must not repeat.
        for (QAction* action : Child<QMenu>(QStringLiteral("MnuChart"))->actions()) {
            const QString text = action->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (amp < 0) continue;
            const QChar key = text.at(amp + 1).toLower();
            QVERIFY2(!mnemonics.contains(key), qPrintable(text));
            mnemonics.insert(key);
        }
        // Each of the three limit actions must have a '&' in its text.
        for (const char* name : {"MenuChartLimits", "MenuChartOutOfLimits", "MenuChartNotifyExcursions"}) {
            QVERIFY(Child<QAction>(QString::fromLatin1(name))->text().contains(QLatin1Char('&')));
        }
    }

private:
    // The colour most of a widget's pixels have: a box's background.
    static QColor MostOf(QWidget* widget) {
        const QImage picture = widget->grab().toImage();
        std::map<QRgb, int> counts;
        for (int y = 0; y < picture.height(); ++y) {
            // Alpha is forced to opaque, so pixels that differ only in alpha count as one colour.
            for (int x = 0; x < picture.width(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
        }
        // Ties go to the smallest colour value, since max_element keeps the first largest count in
        // the map's key order.
        return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first);
    }
    // The small chart's dots: yellow ones and red ones.
    std::pair<int, int> SmallChartDots() const {
        std::pair<int, int> dots{0, 0};
        auto& chart = window_->Chart();
        // Only graphs with a scatter shape are dot graphs. A brush with green above 100 counts as
        // yellow, otherwise red, and each graph adds its number of points.
        for (int i = 0; i < chart.graphCount(); ++i) {
            const QCPScatterStyle style = chart.graph(i)->scatterStyle();
            if (style.shape() == QCPScatterStyle::ssNone) continue;
            (style.brush().color().green() > 100 ? dots.first : dots.second) += chart.graph(i)->dataCount();
        }
        return dots;
    }
    int VisibleBands() const {
        int visible = 0;
        auto& chart = window_->Chart();
        // Counts only visible rectangle items; hidden bands are left out.
        for (int i = 0; i < chart.itemCount(); ++i) {
            const auto* band = qobject_cast<QCPItemRect*>(chart.item(i));
            if (band != nullptr && band->visible()) ++visible;
        }
        return visible;
    }
    // Battery 1 Volt green, yellow, red (with Op Mode SAVE), green, yellow.
    QString PassCrossingTheLimits() const {
        Bytes capture;
        // Each record is preceded by a timestamp frame "10:20:30" to "10:20:34"; only the third
        // record (i == 2) passes 3 as the second argument, giving Op Mode SAVE.
        const std::uint8_t batteries[] = {kGreen, kYellow, kRed, kGreen, kYellow};
        for (int i = 0; i < 5; ++i) {
            const std::string stamp = "2016-04-21 10:20:3" + std::to_string(i);
            const Bytes stampFrame = KissEncode(TimestampFrame(stamp));
            const Bytes frame = KissEncode(TelemetryFrameWith(1, i == 2 ? 3 : 0, batteries[i]));
            capture.insert(capture.end(), stampFrame.begin(), stampFrame.end());
            capture.insert(capture.end(), frame.begin(), frame.end());
        }
        return Capture("crossing.kss", capture);
    }
};

int RunLimitsWindowTest(int argc, char** argv) {
    LimitsWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LimitsWindowTest.moc"
