/*
 * Drives the main window and its screen-fitting helpers through Qt Test, one private slot per
 * case. Qt Test runs init before each slot and cleanup after it, so every case gets its own
 * fixture window and folder. Most cases call OpenWindow, then OpenWith on a synthetic KISS capture
 * where records matter, and then read widgets looked up by object name. Each data-driven case
 * pairs a _data method, which adds columns and rows, with a slot of the same name that fetches
 * them, so every row runs as its own case. The geometry cases call ScreenFit with plain numbers
 * and open no window.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>
#include <filesystem>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "output/CsvWriter.h"
#include "output/TlmReport.h"
#include "telemetry/DisplayText.h"
#include "ui/ChannelChart.h"
#include "ui/ScreenFit.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::Bytes;
using pelorin::synth::KissEncode;
using pelorin::synth::TelemetryFrame;
using pelorin::synth::TimestampFrame;
using pelorin::test::TelemetryFrameWith;

// QObject supplies the slots that Qt Test discovers. WindowFixture supplies window_, folder_ and
// dialog_, and helpers such as Child, Value, Counter and Status that these cases read through.
class MainWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    // Status text expected on a first start. A conf.ini that is read without trouble must leave it
    // unchanged.
    const QString kFirstStartHint = QStringLiteral("Open a KISS capture with File / Open KISS File (Ctrl+O)");

private slots:
    // Each case starts from SetUpWindow, so no state carries over from an earlier case. cleanup
    // undoes it even when a case fails part way.
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // With no capture and no conf.ini, the window has a fixed size (its minimum equals its
    // maximum). The first tab is current, every value box is empty and editable, the hint is
    // shown, the bars switch is on and the screenshot button is visible.
    void startsEmptyWithTheTableOnScreen() {
        OpenWindow();
        QCOMPARE(window_->windowTitle(), QStringLiteral("Pelorin Telemetry Decoder (N0CALL)"));
        QCOMPARE(window_->minimumSize(), window_->maximumSize());
        auto* tabs = Child<QTabWidget>(QStringLiteral("SSTab1"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Telemetry"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Dump"));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(Child<QRadioButton>(QStringLiteral("Option1_48"))->text(), QStringLiteral("Quaternion 4_4"));
        QCOMPARE(Child<QRadioButton>(QStringLiteral("Option1_62"))->text(), QStringLiteral("Accel. Norm"));
        QCOMPARE(Child<QLabel>(QStringLiteral("Label1_23"))->text(), QStringLiteral("C"));
        QCOMPARE(Child<QLabel>(QStringLiteral("Label1_61"))->text(), QStringLiteral("10e-5"));
        QCOMPARE(Child<QLabel>(QStringLiteral("Label1_3"))->text(), QString());
        // Channels 0 to 62 each have a box named Text1_<channel>.
        for (int channel = 0; channel < 63; ++channel) {
            QVERIFY(!Child<QLineEdit>(QStringLiteral("Text1_%1").arg(channel))->isReadOnly());
            QCOMPARE(Value(channel), QString());
        }
        QCOMPARE(Counter(), QString());
        QCOMPARE(Status(), kFirstStartHint);
        QCOMPARE(Child<QLabel>(QStringLiteral("Label3"))->text(), QString());
        QVERIFY(Child<QCheckBox>(QStringLiteral("Check1"))->isChecked());
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
        // Without a conf.ini, the image path defaults to the fixture's folder with a trailing
        // slash.
        QCOMPARE(window_->Document().Workspace().Shared.ImagePath, folder_->Path().string() + "/");
    }

    // Expected client sizes for a 694 × 720 layout under a 22-pixel menu, with frame margins 4,
    // 30, 4, 4 and a 16-pixel scroll bar. On 1280 × 720 the whole window would need 720 + 22 + 30
    // + 4 = 776 pixels of height. The height is cut to 720 − 34 = 686, and the width grows by 16
    // for the vertical scroll bar, giving 710.
    void windowsFitTheScreensOfSmallLaptops_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("client");
        const QSize layout(694, 720);
        // Menu bar height. It is added to the client height only where the whole layout fits, as
        // in the 1920 × 1080 row: 694 × 742.
        const int menu = 22;
        // 1280 × 720 without a panel, 1366 × 768 with a 32-pixel panel, a large screen.
        QTest::newRow("1280x720") << QRect(0, 0, 1280, 720) << QSize(694 + 16, 720 - 30 - 4);
        QTest::newRow("1366x768 with a panel") << QRect(0, 32, 1366, 736) << QSize(694 + 16, 736 - 30 - 4);
        QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QSize(694, 720 + menu);
        // Both directions are cut here: 600 − 8 = 592 wide and 500 − 34 = 466 high. No scroll-bar
        // width is added, since the width is already limited by the screen.
        QTest::newRow("narrow too") << QRect(0, 0, 600, 500) << QSize(600 - 4 - 4, 500 - 30 - 4);
    }
    void windowsFitTheScreensOfSmallLaptops() {
        QFETCH(QRect, available);
        QFETCH(QSize, client);
        const QMargins frame(4, 30, 4, 4);
        // Arguments are the layout size, menu height, available area, frame margins and scroll-bar
        // width.
        QCOMPARE(ui::ScreenFit::ClientSize(QSize(694, 720), 22, available, frame, 16), client);
        // Title bar and menu stay on the screen, also for a window placed above it.
        const QRect framed(QPoint(100, -40), client.grownBy(frame));
        QCOMPARE(ui::ScreenFit::KeptOnScreen(framed, available).y(), available.top());
    }

    // The chart window goes beside the main window where the screen has
    // room; where it has none, nowhere in particular.
    void chartWindowGoesBesideTheTable() {
        // 702 is the 694-pixel client plus the 4-pixel left and right frame margins.
        const QRect mainFrame(0, 0, 702, 720);
        // Preferred size 1100 × 640, smallest size 480 × 300. To the right of x = 702 on a
        // 1280-wide screen, 578 pixels remain. That is at least 480, so the chart takes 578 of
        // width and its preferred height of 640.
        const QRect beside = ui::ScreenFit::Beside(mainFrame, QRect(0, 0, 1280, 720), QSize(1100, 640), QSize(480, 300));
        QCOMPARE(beside, QRect(702, 0, 578, 640));
        QVERIFY(!beside.intersects(mainFrame));
        // This frame spans 800 to 1502 on a 1920-wide screen. Only 418 pixels remain on its right,
        // fewer than 480, but 800 remain on its left, so the chart goes to the left.
        const QRect rightOfCentre(800, 0, 702, 720);
        // Too little room on its right: on its left.
        QCOMPARE(ui::ScreenFit::Beside(rightOfCentre, QRect(0, 0, 1920, 1080), QSize(1100, 640), QSize(480, 300)),
                 QRect(0, 0, 800, 640));
        // On a 1024-wide screen this frame leaves 122 pixels on its right and 200 on its left.
        // Both are below 480, so Beside returns a null rectangle.
        QVERIFY(ui::ScreenFit::Beside(QRect(200, 0, 702, 720), QRect(0, 0, 1024, 768), QSize(1100, 640),
                                      QSize(480, 300)).isNull());
    }

    // A long status text is shortened in its middle: its start and its end
    // stay in view, the whole in the tooltip.
    void statusLineShortensLongTextsInTheMiddle() {
        OpenWindow();
        // Wider than the status box, so it must be shortened.
        const QString told = QStringLiteral("disconnected from 127.0.0.1:47391: 87 frames, 40 records; recorded to "
                                            "/home/someone/Documents/Pelorin Telemetry/recordings/pass-2026-12-13T0215Z.kss");
        window_->Document().TellSummary(told);
        auto* line = Child<QLineEdit>(QStringLiteral("Text4"));
        // Status reads the full text, while the box itself shows a shortened one.
        QCOMPARE(Status(), told);
        QCOMPARE(line->toolTip(), told);
        // U+2026 is the single-character ellipsis put where the middle was cut.
        QVERIFY2(line->text().contains(QChar(0x2026)), qPrintable(line->text()));
        QVERIFY2(line->text().startsWith(QStringLiteral("disconnected")), qPrintable(line->text()));
        QVERIFY2(line->text().endsWith(QStringLiteral("0215Z.kss")), qPrintable(line->text()));
        // The shortened text must itself fit inside the box.
        QVERIFY(ShowsWhole(line));
        // A short text is shown as it is.
        window_->Document().TellSummary(QStringLiteral("3 records"));
        QCOMPARE(line->text(), QStringLiteral("3 records"));
    }

    // When opening the packet log folder fails, the folder's path goes both to the status line and
    // to exactly one error message ending with that path.
    void packetLogFolderWithoutAFileManagerIsTold() {
        OpenWindow();
        dialog_->fileManagerAnswers = false;
        Trigger(QStringLiteral("MenuFilePacketLogFolder"));
        // The folder is the directory that holds the packet log file.
        const QString folder = QFileInfo(window_->PacketLogPath()).absolutePath();
        QCOMPARE(dialog_->openedFolders, QStringList{folder});
        QVERIFY2(Status().contains(folder), qPrintable(Status()));
        QCOMPARE(dialog_->errors.size(), 1);
        QVERIFY2(dialog_->errors[0].endsWith(folder), qPrintable(dialog_->errors[0]));
        // With one, nothing more is said.
        dialog_->fileManagerAnswers = true;
        dialog_->errors.clear();
        Trigger(QStringLiteral("MenuFilePacketLogFolder"));
        QVERIFY(dialog_->errors.isEmpty());
    }

    // Texts and titles as the user reads them, looked up by the actions' and menus' object names.
    void hasTheMenusAsNamed() {
        OpenWindow();
        // As the user reads them: without the mnemonics' marks.
        const auto shown = [](QString text) { return text.remove(QLatin1Char('&')); };
        const auto action = [&](const char* name) { return Child<QAction>(QString::fromLatin1(name)); };
        QCOMPARE(shown(action("MenuFileOpen")->text()), QStringLiteral("Open KISS File"));
        QCOMPARE(shown(action("MnuOpenServerLog")->text()), QStringLiteral("Open Serverlog"));
        // The server log entry exists but stays disabled.
        QVERIFY(!action("MnuOpenServerLog")->isEnabled());
        QCOMPARE(shown(action("MenuFileExit")->text()), QStringLiteral("Exit"));
        QCOMPARE(shown(action("WriteCSVFile")->text()), QStringLiteral("Write CSV File"));
        QCOMPARE(shown(action("WriteTLMFile")->text()), QStringLiteral("Write TLM File"));
        QCOMPARE(shown(action("MnuInfo")->text()), QStringLiteral("Info"));
        QCOMPARE(shown(Child<QMenu>(QStringLiteral("MnuFile"))->title()), QStringLiteral("File"));
        QCOMPARE(shown(Child<QMenu>(QStringLiteral("MnuSettings"))->title()), QStringLiteral("TLM File"));
    }

    // Rows show that keys and values are matched regardless of case, that spaces may surround '=',
    // and that both CRLF and LF endings are read. A line starting with '#' is ignored, so the
    // button keeps its default of shown. An empty imagePath column means the default folder is
    // expected.
    void readsConfIni_data() {
        QTest::addColumn<QByteArray>("confIni");
        QTest::addColumn<bool>("buttonShown");
        QTest::addColumn<QString>("imagePath");
        QTest::newRow("no") << QByteArray("screenshot = no\r\n") << false << QString();
        QTest::newRow("Yes") << QByteArray("screenshot=Yes\r\n") << true << QString();
        QTest::newRow("path, LF") << QByteArray("IMAGE_PATH=/srv/Snap/\nSCREENSHOT=nein\n") << false
                                  << QStringLiteral("/srv/Snap/");
        QTest::newRow("comment") << QByteArray("#SCREENSHOT=NO\r\n") << true << QString();
    }
    void readsConfIni() {
        QFETCH(QByteArray, confIni);
        QFETCH(bool, buttonShown);
        QFETCH(QString, imagePath);
        folder_->Write("conf.ini", confIni.toStdString());
        OpenWindow();
        QCOMPARE(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden(), buttonShown);
        // An empty imagePath row expects the default: the fixture folder plus "/".
        const std::string expected = imagePath.isEmpty() ? folder_->Path().string() + "/" : imagePath.toStdString();
        QCOMPARE(window_->Document().Workspace().Shared.ImagePath, expected);
        QCOMPARE(Status(), kFirstStartHint);
    }

    // A conf.ini that is a FIFO, a folder or an oversize file is reported in the status line, not
    // in an error dialog.
    void confIniThatCannotBeReadIsToldInTheStatusLine_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("conf.ini: not a regular file but a FIFO");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("conf.ini: not a regular file but a folder");
        QTest::newRow("too large") << QStringLiteral("large") << QStringLiteral("conf.ini: only the first 65536 bytes read");
    }
    void confIniThatCannotBeReadIsToldInTheStatusLine() {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        // 70000 '#' characters exceed the 65536 bytes that are read, so SCREENSHOT=NO is never
        // seen and the button must stay shown.
        if (kind == QStringLiteral("large")) {
            // The setting at the end lies beyond what is read.
            folder_->Write("conf.ini", std::string(70000, '#') + "\nSCREENSHOT=NO\n");
        } else {
            // Creates a FIFO or a folder named conf.ini, depending on kind.
            MakeFile(kind, "conf.ini");
        }
        OpenWindow();
        QVERIFY2(Status().contains(told), qPrintable(Status()));
        // The report starts with the full path of conf.ini.
        QVERIFY(Status().startsWith(QString::fromStdString(folder_->File("conf.ini"))));
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
        QVERIFY(dialog_->errors.isEmpty());
    }

    // After a three-record load, the first record is shown and channel 6 is selected. The chart
    // has one row per record, labelled by its time, and the packet log file exists.
    void showsTheFirstRecordAfterALoad() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 3);
        QCOMPARE(Counter(), QStringLiteral("#1 / 3"));
        QCOMPARE(Value(3), QStringLiteral("OFF"));
        QCOMPARE(Value(4), QStringLiteral("SAVE"));
        QCOMPARE(Value(6), QStringLiteral("9.77"));
        QCOMPARE(Value(31), QStringLiteral(" + + +"));
        QCOMPARE(Child<QLabel>(QStringLiteral("Label3"))->text(), QStringLiteral("2016-04-21 10:20:30"));
        // Label5 shows the zero time value.
        QCOMPARE(Child<QLabel>(QStringLiteral("Label5"))->text(), QStringLiteral("1970-01-01 00:00:00"));
        auto* attitudeBox = Child<QLineEdit>(QStringLiteral("Text1_40"));
        // The attitude box's text is grey for this record; the next case shows it turning black on
        // record 2.
        QCOMPARE(BoxColor(attitudeBox, QPalette::Text), QColor(192, 192, 192));
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_32")), QPalette::Text), QColor(Qt::black));
        // Channel 6 is selected after each file.
        QVERIFY(Child<QRadioButton>(QStringLiteral("Option1_6"))->isChecked());
        // The selected channel's box gets the light blue background (204, 228, 255); the others
        // stay white.
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_6")), QPalette::Base), QColor(204, 228, 255));
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_7")), QPalette::Base), QColor(Qt::white));
        QCOMPARE(Child<QGroupBox>(QStringLiteral("Frame1"))->title(), QStringLiteral("Battery 1 Volt (V)"));
        QCOMPARE(window_->Chart().RowCount(), 3);
        QCOMPARE(window_->Chart().RowLabel(1), QStringLiteral("10:20:30"));
        QCOMPARE(window_->Chart().RowLabel(3), QStringLiteral("10:20:40"));
        // Records sit at the integer positions 1 to 3, so the x range reaches half a unit past
        // each end: 0.5 to 3.5.
        QCOMPARE(window_->Chart().xAxis->range().lower, 0.5);
        QCOMPARE(window_->Chart().xAxis->range().upper, 3.5);
        QVERIFY(Status().startsWith(QStringLiteral("3 records loaded from 1 file")));
        QVERIFY(QFile::exists(window_->PacketLogPath()));
    }

    // Moving the scroll bar shows the record at its value. Values, box colours and the time label
    // follow that record.
    void steppingKeepsUnknownStatesAndTurnsBoxesBlack() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        Scroll()->setValue(2);
        QCOMPARE(Counter(), QStringLiteral("#2 / 3"));
        QCOMPARE(Value(3), QStringLiteral("DETUMB"));
        QCOMPARE(Value(4), QStringLiteral("SAVE"));
        QCOMPARE(Value(6), QStringLiteral("5.97"));
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_40")), QPalette::Text), QColor(Qt::black));
        Scroll()->setValue(3);
        QCOMPARE(Value(4), QStringLiteral("DETUMB"));
        QCOMPARE(Child<QLabel>(QStringLiteral("Label3"))->text(), QStringLiteral("2016-04-21 10:20:40"));
    }

    // A caption is the channel's name, followed by its unit in parentheses only when it has one.
    void selectingChannelsNamesAndHighlightsThem_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no unit") << 0 << QStringLiteral("OBC Time");
        QTest::newRow("odd unit") << 61 << QStringLiteral("Inst FIR Output (10e-5)");
        QTest::newRow("current") << 19 << QStringLiteral("Panel +Y Curr (mA)");
    }
    void selectingChannelsNamesAndHighlightsThem() {
        QFETCH(int, channel);
        QFETCH(QString, caption);
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        // Clicking a channel's option moves the selection and the highlight away from channel 6
        // and redraws the chart for that channel.
        Child<QRadioButton>(QStringLiteral("Option1_%1").arg(channel))->click();
        QCOMPARE(Child<QGroupBox>(QStringLiteral("Frame1"))->title(), caption);
        QCOMPARE(window_->Document().SelectedChannel(), channel);
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_%1").arg(channel)), QPalette::Base), QColor(204, 228, 255));
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_6")), QPalette::Base), QColor(Qt::white));
        QVERIFY(!Child<QRadioButton>(QStringLiteral("Option1_6"))->isChecked());
        QCOMPARE(window_->Chart().RowCount(), 3);
    }

    // The bars switch changes only how the chart draws. The selected channel stays 4 across both
    // clicks.
    void barsSwitchRedrawsTheSelectedChannel() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        Child<QRadioButton>(QStringLiteral("Option1_4"))->click();
        auto* bars = Child<QCheckBox>(QStringLiteral("Check1"));
        QVERIFY(window_->Chart().DrawsBars());
        bars->click();
        // With bars switched off, neither bars nor impulses are drawn.
        QVERIFY(!window_->Chart().DrawsBars());
        QVERIFY(!window_->Chart().DrawsImpulses());
        QCOMPARE(window_->Document().SelectedChannel(), 4);
        bars->click();
        QVERIFY(window_->Chart().DrawsBars());
    }

    // With 2000 records the chart draws impulses, and its row labels are record numbers instead of
    // times. Zooming to 20 records brings back bars, and the statistics then cover only the
    // visible records.
    void manyRecordsAreDrawnAsImpulsesWithNumberLabels() {
        OpenWindow();
        Bytes capture;
        for (int i = 0; i < 2000; ++i) {
            synth::AppendKiss(capture, TelemetryFrameWith(1, 1, static_cast<std::uint8_t>(i)));
        }
        OpenWith({Capture("many.kss", capture)});
        QCOMPARE(window_->Chart().RowCount(), 2000);
        QVERIFY(window_->Chart().DrawsImpulses());
        QCOMPARE(window_->Chart().RowLabel(1234), QStringLiteral("1234"));
        QVERIFY(window_->Chart().StatisticsText().startsWith(QStringLiteral("records 1 to 2000:")));
        // The range 100.5 to 120.5 holds the integer positions 101 to 120, which are 20 records.
        window_->Chart().xAxis->setRange(100.5, 120.5);
        QVERIFY(window_->Chart().DrawsBars());
        QVERIFY(window_->Chart().StatisticsText().startsWith(QStringLiteral("records 101 to 120:")));
    }

    // A left click on the chart at record 3 must show that record.
    void clickingTheChartShowsThatRecord() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        // The window must be shown and exposed, and replot must lay out the axes, before
        // coordToPixel gives the widget's own pixel positions.
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        ui::ChannelChart& chart = window_->Chart();
        chart.replot();
        // Pixel position of x = 3 (record 3) at y = 1 on the value axis.
        const QPoint atRecordThree(static_cast<int>(chart.xAxis->coordToPixel(3)),
                                   static_cast<int>(chart.yAxis->coordToPixel(1)));
        QTest::mouseClick(&chart, Qt::LeftButton, {}, atRecordThree);
        // Told once no second click of a double click can follow.
        QTRY_COMPARE(Scroll()->value(), 3);
        QCOMPARE(Counter(), QStringLiteral("#3 / 3"));
    }

    // The widest text of each kind that a box must show in full.
    void valueBoxesShowTheirWholeText_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative current") << 19 << QStringLiteral("-1615.86");
        QTest::newRow("state") << 3 << QStringLiteral("DETUMB");
        QTest::newRow("OBC time") << 0 << QStringLiteral("1776767440");
        QTest::newRow("polarity") << 31 << QStringLiteral(" - + -");
        QTest::newRow("large value") << 54 << QStringLiteral("-123456.78");
    }
    void valueBoxesShowTheirWholeText() {
        QFETCH(int, channel);
        QFETCH(QString, text);
        OpenWindow();
        auto* box = Child<QLineEdit>(QStringLiteral("Text1_%1").arg(channel));
        const QRect place = box->geometry();
        box->setText(text);
        QVERIFY(ShowsWhole(box));
        // A box fits its text without changing its geometry.
        QCOMPARE(box->geometry(), place);
        // A short text again gets the table's font back.
        box->setText(QStringLiteral("1"));
        // 8.25 points is the table's font size.
        QCOMPARE(box->font().pointSizeF(), 8.25);
    }

    // Fills the store with 10000 records, so the counter has to show five-digit numbers on both
    // sides of the slash.
    void counterShowsTheWholeCountOfAFullStore() {
        OpenWindow();
        Bytes capture;
        for (int i = 0; i < 10000; ++i) synth::AppendKiss(capture, TelemetryFrameWith(1, 1, static_cast<std::uint8_t>(i)));
        OpenWith({Capture("full.kss", capture)});
        // Record numbers in the counter start at 1.
        window_->Document().ShowRecord(9969);
        auto* counter = Child<QLineEdit>(QStringLiteral("Text2"));
        QCOMPARE(counter->text(), QStringLiteral("#9969 / 10000"));
        QVERIFY(ShowsWhole(counter));
    }

    // A 100000-byte frame must not yield a dump line of the same length. The text shown stays
    // under 4000 characters and is wrapped at the widget's width.
    void dumpOfAHugeFrameIsWrapped() {
        OpenWindow();
        // A telemetry frame of 100 kB: the dump line is capped, and wrapped in the view.
        Bytes frame = TelemetryFrameWith(1, 0, 1);
        // Pads the frame with 0x55 bytes up to 100000 bytes.
        frame.resize(100000, 0x55);
        OpenWith({Capture("huge.kss", KissEncode(frame))});
        Child<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
        auto* dump = Child<QPlainTextEdit>(QStringLiteral("Text3"));
        QVERIFY(!DumpShown().isEmpty());
        QVERIFY(DumpShown().size() < 4000);
        QCOMPARE(dump->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // grab() paints the widget, which lays out the text so that lineCount reflects the
        // wrapping.
        dump->grab();
        // Its first line names the record; the frame's line follows.
        QCOMPARE(dump->document()->firstBlock().text(), QStringLiteral("Record 1, no time"));
        QVERIFY(dump->document()->findBlockByNumber(1).layout()->lineCount() > 1);
    }

    // Each record gives two non-empty lines: a header with its number and time, then its frame's
    // bytes as upper-case hex pairs separated by spaces.
    void dumpTabShowsTheDecodedFrames() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        Child<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
        const QStringList lines = DumpShown().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QStringLiteral("Record 1, 2016-04-21 10:20:30"));
        QVERIFY(lines[1].startsWith(QStringLiteral("00 A2 A2 60 82 84 40 60 A0 8A 98 9E A4 40 E1 03 F0 ")));
        QCOMPARE(lines[2], QStringLiteral("Record 2, 2016-04-21 10:20:40"));
        QCOMPARE(lines[4], QStringLiteral("Record 3, 2016-04-21 10:20:40"));
    }

    // Triggering Info twice must leave exactly one visible Info window, and neither window may be
    // modal.
    void aboutOpensOneWindow() {
        OpenWindow();
        Child<QAction>(QStringLiteral("MnuInfo"))->trigger();
        Child<QAction>(QStringLiteral("MnuInfo"))->trigger();
        int infoWindows = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("Info") && widget->isVisible()) ++infoWindows;
        }
        QCOMPARE(infoWindows, 1);
        QWidget* info = nullptr;
        // Picks the last top-level widget named Info, visible or not.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("Info")) info = widget;
        }
        QCOMPARE(info->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(info->findChild<QLabel*>(QStringLiteral("VersionLabel"))->text(),
                 QStringLiteral("Version 0.1    (21 Apr 2016)"));
        QVERIFY(!window_->isModal() && !info->isModal());
    }

    // Triggering Info on a minimised Info window restores it, rather than leaving it minimised or
    // opening another.
    void infoBringsBackAMinimisedAboutWindow() {
        OpenWindow();
        Trigger(QStringLiteral("MnuInfo"));
        QWidget* info = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("Info")) info = widget;
        }
        QVERIFY(info != nullptr);
        info->showMinimized();
        // Minimising can take effect later, so the check polls until it does.
        QTRY_VERIFY(info->isMinimized());
        Trigger(QStringLiteral("MnuInfo"));
        QVERIFY(!info->isMinimized());
        QVERIFY(info->isVisible());
    }

    // An open About window must not keep the program running once the main
    // window is closed.
    void closingTheWindowEndsTheProgramAlsoWithAboutOpen() {
        // Closing the main window must leave no top-level widget visible. The loop names any one
        // that stays visible.
        OpenWindow();
        Trigger(QStringLiteral("MnuInfo"));
        window_->close();
        // No window is left on the screen to keep the program running.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
        }
    }

    // Each row gives a link label's object name and the address its href must carry.
    void aboutAddressesOpenInTheirPrograms_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("address");
        QTest::newRow("homepage") << QStringLiteral("HomepageLink") << QStringLiteral("https://pelorin.example.org/");
        QTest::newRow("mail") << QStringLiteral("MailLink") << QStringLiteral("mailto:n0call@example.org");
    }
    void aboutAddressesOpenInTheirPrograms() {
        QFETCH(QString, link);
        QFETCH(QString, address);
        OpenWindow();
        Trigger(QStringLiteral("MnuInfo"));
        QLabel* label = nullptr;
        QList<QLabel*> captions;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Only top-level widgets named Info are searched for the link and for its two
            // captions.
            if (widget->objectName() != QStringLiteral("Info")) continue;
            label = widget->findChild<QLabel*>(link);
            for (QLabel* caption : widget->findChildren<QLabel*>()) {
                if (caption->text() == QStringLiteral("Homepage:") || caption->text() == QStringLiteral("e-mail:")) {
                    captions << caption;
                }
            }
        }
        QVERIFY(label != nullptr);
        // With openExternalLinks set, QLabel hands a clicked link to the desktop's handler for
        // that kind of address.
        QVERIFY(label->openExternalLinks());
        QVERIFY2(label->text().contains(QStringLiteral("href=\"") + address + QLatin1Char('"')), qPrintable(label->text()));
        QCOMPARE(captions.size(), 2);
        // A space's width at least between each caption's text and the addresses.
        const int space = label->fontMetrics().horizontalAdvance(QLatin1Char(' '));
        for (QLabel* caption : captions) {
            QVERIFY(caption->x() + caption->fontMetrics().horizontalAdvance(caption->text()) + space <= label->x());
        }
    }
};

// Runs every slot of one MainWindowTest through qExec. Its result is zero only when all cases
// pass.
int RunMainWindowTest(int argc, char** argv) {
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
