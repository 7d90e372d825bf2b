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
#include <QtTest>
#include <filesystem>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "output/CsvWriter.h"
#include "output/TlmReport.h"
#include "telemetry/DisplayText.h"
#include "ui/ChannelChart.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::Bytes;
using pelorin::synth::KissEncode;
using pelorin::synth::TelemetryFrame;
using pelorin::synth::TimestampFrame;
using pelorin::test::TelemetryFrameWith;

class MainWindowTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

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
        for (int channel = 0; channel < 63; ++channel) {
            QVERIFY(!Child<QLineEdit>(QStringLiteral("Text1_%1").arg(channel))->isReadOnly());
            QCOMPARE(Value(channel), QString());
        }
        QCOMPARE(Counter(), QString());
        QCOMPARE(Status(), QString());
        QCOMPARE(Child<QLabel>(QStringLiteral("Label3"))->text(), QString());
        QVERIFY(Child<QCheckBox>(QStringLiteral("Check1"))->isChecked());
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
        QCOMPARE(window_->Document().Workspace().Shared.ImagePath, folder_->Path().string() + "/");
    }

    void hasTheMenusAsNamed() {
        OpenWindow();
        const auto action = [&](const char* name) { return Child<QAction>(QString::fromLatin1(name)); };
        QCOMPARE(action("MenuFileOpen")->text(), QStringLiteral("Open KISS File"));
        QCOMPARE(action("MnuOpenServerLog")->text(), QStringLiteral("Open Serverlog"));
        QVERIFY(!action("MnuOpenServerLog")->isEnabled());
        QCOMPARE(action("MenuFileExit")->text(), QStringLiteral("Exit"));
        QCOMPARE(action("WriteCSVFile")->text(), QStringLiteral("Write CSV File"));
        QCOMPARE(action("WriteTLMFile")->text(), QStringLiteral("Write TLM File"));
        QCOMPARE(action("MnuInfo")->text(), QStringLiteral("Info"));
        QCOMPARE(Child<QMenu>(QStringLiteral("MnuFile"))->title(), QStringLiteral("File"));
        QCOMPARE(Child<QMenu>(QStringLiteral("MnuSettings"))->title(), QStringLiteral("TLM File"));
    }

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
        const std::string expected = imagePath.isEmpty() ? folder_->Path().string() + "/" : imagePath.toStdString();
        QCOMPARE(window_->Document().Workspace().Shared.ImagePath, expected);
        QCOMPARE(Status(), QString());
    }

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
        if (kind == QStringLiteral("large")) {
            // The setting at the end lies beyond what is read.
            folder_->Write("conf.ini", std::string(70000, '#') + "\nSCREENSHOT=NO\n");
        } else {
            MakeFile(kind, "conf.ini");
        }
        OpenWindow();
        QVERIFY2(Status().contains(told), qPrintable(Status()));
        QVERIFY(Status().startsWith(QString::fromStdString(folder_->File("conf.ini"))));
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
        QVERIFY(dialog_->errors.isEmpty());
    }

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
        QCOMPARE(Child<QLabel>(QStringLiteral("Label5"))->text(), QStringLiteral("1970-01-01 00:00:00"));
        auto* attitudeBox = Child<QLineEdit>(QStringLiteral("Text1_40"));
        QCOMPARE(BoxColor(attitudeBox, QPalette::Text), QColor(192, 192, 192));
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_32")), QPalette::Text), QColor(Qt::black));
        // Channel 6 is selected after each file.
        QVERIFY(Child<QRadioButton>(QStringLiteral("Option1_6"))->isChecked());
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_6")), QPalette::Base), QColor(255, 255, 192));
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_7")), QPalette::Base), QColor(Qt::white));
        QCOMPARE(Child<QGroupBox>(QStringLiteral("Frame1"))->title(), QStringLiteral("Battery 1 Volt (V)"));
        QCOMPARE(window_->Chart().RowCount(), 3);
        QCOMPARE(window_->Chart().RowLabel(1), QStringLiteral("10:20:30"));
        QCOMPARE(window_->Chart().RowLabel(3), QStringLiteral("10:20:40"));
        QCOMPARE(window_->Chart().xAxis->range().lower, 0.5);
        QCOMPARE(window_->Chart().xAxis->range().upper, 3.5);
        QVERIFY(Status().startsWith(QStringLiteral("3 records loaded from 1 file")));
        QVERIFY(QFile::exists(window_->PacketLogPath()));
    }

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
        Child<QRadioButton>(QStringLiteral("Option1_%1").arg(channel))->click();
        QCOMPARE(Child<QGroupBox>(QStringLiteral("Frame1"))->title(), caption);
        QCOMPARE(window_->Document().SelectedChannel(), channel);
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_%1").arg(channel)), QPalette::Base), QColor(255, 255, 192));
        QCOMPARE(BoxColor(Child<QLineEdit>(QStringLiteral("Text1_6")), QPalette::Base), QColor(Qt::white));
        QVERIFY(!Child<QRadioButton>(QStringLiteral("Option1_6"))->isChecked());
        QCOMPARE(window_->Chart().RowCount(), 3);
    }

    void barsSwitchRedrawsTheSelectedChannel() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        Child<QRadioButton>(QStringLiteral("Option1_4"))->click();
        auto* bars = Child<QCheckBox>(QStringLiteral("Check1"));
        QVERIFY(window_->Chart().DrawsBars());
        bars->click();
        QVERIFY(!window_->Chart().DrawsBars());
        QVERIFY(!window_->Chart().DrawsImpulses());
        QCOMPARE(window_->Document().SelectedChannel(), 4);
        bars->click();
        QVERIFY(window_->Chart().DrawsBars());
    }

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
        window_->Chart().xAxis->setRange(100.5, 120.5);
        QVERIFY(window_->Chart().DrawsBars());
        QVERIFY(window_->Chart().StatisticsText().startsWith(QStringLiteral("records 101 to 120:")));
    }

    void clickingTheChartShowsThatRecord() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        ui::ChannelChart& chart = window_->Chart();
        chart.replot();
        const QPoint atRecordThree(static_cast<int>(chart.xAxis->coordToPixel(3)),
                                   static_cast<int>(chart.yAxis->coordToPixel(1)));
        QTest::mouseClick(&chart, Qt::LeftButton, {}, atRecordThree);
        QCOMPARE(Scroll()->value(), 3);
        QCOMPARE(Counter(), QStringLiteral("#3 / 3"));
    }

    void dumpTabShowsTheDecodedFrames() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        Child<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
        const QString dump = Child<QPlainTextEdit>(QStringLiteral("Text3"))->toPlainText();
        QCOMPARE(dump.count(QLatin1Char('\n')), 3);
        QVERIFY(dump.startsWith(QStringLiteral("00 A2 A2 60 82 84 40 60 A0 8A 98 9E A4 40 E1 03 F0 ")));
    }

    void exportsWriteTheBytesOfTheLoadAndTheBoxes() {
        OpenWindow();
        const QString folderWithDot = QString::fromStdString(folder_->File("run.2"));
        QDir().mkpath(folderWithDot);
        const QString capture = folderWithDot + QStringLiteral("/pass");
        QFile::copy(ThreeRecordCapture(), capture);
        OpenWith({capture});
        Child<QLineEdit>(QStringLiteral("Text1_7"))->setText(QStringLiteral("typed"));
        Child<QAction>(QStringLiteral("WriteCSVFile"))->trigger();
        QCOMPARE(Status(), capture + QStringLiteral(".csv has been written"));
        Child<QAction>(QStringLiteral("WriteTLMFile"))->trigger();
        QCOMPARE(Status(), capture + QStringLiteral(".tlm has been written"));

        const std::string csv = test::ReadFileBytes((capture + QStringLiteral(".csv")).toStdString());
        QCOMPARE(csv, CsvText(window_->Document().Workspace().Store, '.'));
        QVERIFY(csv.find("typed") == std::string::npos);
        std::array<std::string, kChannelCount> texts = RecordDisplayTexts(window_->Document().Workspace().Store.At(1), '.');
        texts[7] = "typed";
        QCOMPARE(test::ReadFileBytes((capture + QStringLiteral(".tlm")).toStdString()), TlmReportText(texts));
        QVERIFY(dialog_->errors.isEmpty());
    }

    void exportsWithoutCaptureSayNoInputFile() {
        OpenWindow();
        Child<QAction>(QStringLiteral("WriteCSVFile"))->trigger();
        QCOMPARE(Status(), QStringLiteral("no input file"));
        Child<QAction>(QStringLiteral("WriteTLMFile"))->trigger();
        QCOMPARE(Status(), QStringLiteral("no input file"));
        QVERIFY(dialog_->errors.isEmpty());
    }

    void unwritableExportIsReportedNotClaimed() {
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        const QString blocker = QString::fromStdString(folder_->File("three.csv"));
        QDir().mkpath(blocker);  // a folder where the export should go
        Child<QAction>(QStringLiteral("WriteCSVFile"))->trigger();
        QVERIFY2(Status().startsWith(blocker + QStringLiteral(" could not be written: ")), qPrintable(Status()));
        QVERIFY(!Status().contains(QStringLiteral("has been written")));
        QCOMPARE(dialog_->errors.size(), 1);
        QVERIFY(dialog_->errors[0].startsWith(QStringLiteral("Error: ") + blocker));
        QCOMPARE(window_->Document().Workspace().Store.RecordCount(), 3);
    }

    // Each row loads pass.kss, plus `other` when given; the export then
    // must not write into `output`, which is a capture or a link to one.
    void exportNeverOverwritesALoadedFile_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("outputKind");
        QTest::newRow("CSV is a loaded capture")
            << QStringLiteral("WriteCSVFile") << QStringLiteral("pass.csv") << QStringLiteral("pass.csv") << QStringLiteral("capture");
        QTest::newRow("TLM links to the capture")
            << QStringLiteral("WriteTLMFile") << QStringLiteral("pass.tlm") << QString() << QStringLiteral("link");
        QTest::newRow("CSV links to another capture")
            << QStringLiteral("WriteCSVFile") << QStringLiteral("pass.csv") << QStringLiteral("earlier.kss") << QStringLiteral("link");
    }
    void exportNeverOverwritesALoadedFile() {
        QFETCH(QString, command);
        QFETCH(QString, output);
        QFETCH(QString, other);
        QFETCH(QString, outputKind);
        OpenWindow();
        QStringList captures{ThreeRecordCapture()};
        const std::string pass = folder_->File("pass.kss");
        std::filesystem::rename(captures[0].toStdString(), pass);
        captures[0] = QString::fromStdString(pass);
        if (!other.isEmpty()) {
            MakeFile(QStringLiteral("capture"), other.toStdString());
            captures << QString::fromStdString(folder_->File(other.toStdString()));
        }
        if (outputKind == QStringLiteral("link")) {
            MakeFile(outputKind, output.toStdString(), captures.last().toStdString());
        }
        OpenWith(captures);
        QCOMPARE(window_->Document().Workspace().Shared.CurrentInputPath, pass);
        std::vector<std::string> before;
        for (const QString& capture : captures) before.push_back(test::ReadFileBytes(capture.toStdString()));

        Child<QAction>(command)->trigger();
        const QString outputPath = QString::fromStdString(folder_->File(output.toStdString()));
        QVERIFY2(Status().startsWith(outputPath + QStringLiteral(" could not be written: output ")), qPrintable(Status()));
        QVERIFY(Status().endsWith(QStringLiteral("refusing to overwrite it")));
        QCOMPARE(dialog_->errors.size(), 1);
        QVERIFY(dialog_->errors[0].startsWith(QStringLiteral("Error: ") + outputPath));
        for (int i = 0; i < captures.size(); ++i) QCOMPARE(test::ReadFileBytes(captures[i].toStdString()), before[i]);
        QCOMPARE(QFileInfo(outputPath).isSymLink(), outputKind == QStringLiteral("link"));
        QVERIFY(Leftovers().isEmpty());
    }

    // Each row loads pass.kss, plus pass.bmp as a capture when the BMP is
    // the clash; a PNG clash is a link to pass.kss.
    void snapshotNeverOverwritesALoadedFile_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("outputKind");
        QTest::newRow("BMP is a loaded capture") << QStringLiteral("pass.bmp") << QStringLiteral("capture");
        QTest::newRow("PNG links to the capture") << QStringLiteral("pass.png") << QStringLiteral("link");
    }
    void snapshotNeverOverwritesALoadedFile() {
        QFETCH(QString, output);
        QFETCH(QString, outputKind);
        OpenWindow();
        MakeFile(QStringLiteral("capture"), "pass.kss");
        const QString pass = QString::fromStdString(folder_->File("pass.kss"));
        const QString outputPath = QString::fromStdString(folder_->File(output.toStdString()));
        MakeFile(outputKind, output.toStdString(), pass.toStdString());
        const std::string captureBytes = test::ReadFileBytes(pass.toStdString());
        OpenWith(outputKind == QStringLiteral("capture") ? QStringList{pass, outputPath} : QStringList{pass});
        QCOMPARE(window_->Document().Workspace().Shared.CurrentInputPath, pass.toStdString());

        window_->TakeSnapshot();
        QCOMPARE(Status(), outputPath + QStringLiteral(" could not be saved"));
        QCOMPARE(dialog_->errors.size(), 1);
        QVERIFY2(dialog_->errors[0].endsWith(QStringLiteral("refusing to overwrite it")), qPrintable(dialog_->errors[0]));
        QCOMPARE(test::ReadFileBytes(pass.toStdString()), captureBytes);
        QCOMPARE(test::ReadFileBytes(outputPath.toStdString()), captureBytes);
        // Nothing at all was written.
        const QStringList written = QDir(QString::fromStdString(folder_->Path().string()))
                                        .entryList({QStringLiteral("pass.*")}, QDir::Files | QDir::System);
        QCOMPARE(written.size(), 2);
        QVERIFY(Leftovers().isEmpty());
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
    }

    void snapshotConvertsInProgramWithoutNconvert() {
        folder_->Write("conf.ini", "IMAGE_PATH=" + folder_->File("Snaps") + "/\r\n");
        QDir().mkpath(QString::fromStdString(folder_->File("Snaps")));
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        Child<QPushButton>(QStringLiteral("Command1"))->click();
        const QString bmp = QString::fromStdString(folder_->File("Snaps/three.bmp"));
        const QString png = QString::fromStdString(folder_->File("Snaps/three.png"));
        QCOMPARE(Status(), png + QStringLiteral(" converted and saved"));
        QVERIFY(!QFile::exists(bmp));
        QImage picture(png);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.format(), QImage::Format_Indexed8);
        QVERIFY(picture.colorCount() <= 256);
        QCOMPARE(picture.size(), window_->centralWidget()->size());
        // The window's background is see-through, the chart's white is not.
        QCOMPARE(picture.pixel(2, 2), qRgba(240, 240, 240, 0));
        const QPoint inChart = window_->Chart().mapTo(window_->centralWidget(), QPoint(5, 5));
        QCOMPARE(qAlpha(picture.pixel(inChart)), 255);
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
        QVERIFY(!Child<QCheckBox>(QStringLiteral("Check1"))->isHidden());
    }

    void snapshotHandsTheBmpToNconvertWithoutTheButtons() {
        const QString tools = QString::fromStdString(folder_->File("bin"));
        QDir().mkpath(tools);
        const QString argsFile = tools + QStringLiteral("/args.txt");
        const QString script = tools + QStringLiteral("/nconvert");
        folder_->Write("bin/nconvert", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                                       "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", tools.toUtf8() + ":" + oldPath);

        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        const QRect checkBox = Child<QCheckBox>(QStringLiteral("Check1"))->geometry().translated(
            Child<QGroupBox>(QStringLiteral("Frame1"))->geometry().topLeft());
        const QRect button = Child<QPushButton>(QStringLiteral("Command1"))->geometry();
        window_->TakeSnapshot();
        qputenv("PATH", oldPath);

        const QString bmp = QString::fromStdString(folder_->File("three.bmp"));
        QCOMPARE(Status(), QString::fromStdString(folder_->File("three.png")) + QStringLiteral(" converted and saved"));
        QTRY_VERIFY(QFile::exists(argsFile));
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(args.readAll()),
                 QStringLiteral("-out\npng\n-transpcolor\n240\n240\n240\n-colors\n256\n-quiet\n-D\n") + bmp +
                     QLatin1Char('\n'));
        const QImage picture(bmp);
        QVERIFY(!picture.isNull());
        for (const QRect& area : {checkBox, button}) {
            const QRgb first = picture.pixel(area.topLeft());
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) QCOMPARE(picture.pixel(x, y), first);
            }
        }
        QCOMPARE(picture.pixel(button.center()), qRgb(240, 240, 240));
    }

    void snapshotBeforeAnyCaptureAndIntoAMissingFolder() {
        folder_->Write("conf.ini", "IMAGE_PATH=" + folder_->File("none") + "/\r\n");
        OpenWindow();
        window_->TakeSnapshot();
        const QString bmp = QString::fromStdString(folder_->File("none/snapshot.bmp"));
        QCOMPARE(Status(), bmp + QStringLiteral(" could not be saved"));
        QCOMPARE(dialog_->errors.size(), 1);
        QVERIFY(dialog_->errors[0].startsWith(QStringLiteral("Error: ") + bmp));
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
    }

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
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("Info")) info = widget;
        }
        QCOMPARE(info->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(info->findChild<QLabel*>(QStringLiteral("VersionLabel"))->text(),
                 QStringLiteral("Version 0.1    (21 Apr 2016)"));
        QVERIFY(!window_->isModal() && !info->isModal());
    }
};

int RunMainWindowTest(int argc, char** argv) {
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
