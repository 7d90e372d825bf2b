/*
 * Tests the window's export commands: the CSV and TLM exports, the table CSV and the snapshot
 * button. Each test opens a window from the fixture, loads captures with OpenWith and fires a
 * command by its object name. It then checks the status text, the error dialogs that the fixture's
 * dialog_ records, and the bytes on disk. Written files are compared with what CsvText,
 * TlmReportText and TableCsvText produce from the loaded store. The data-driven rows set up
 * clashes where the export's target is itself a loaded capture or a link to one, and every such
 * write must be refused.
 */
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "output/CsvWriter.h"
#include "output/TableCsvWriter.h"
#include "output/TlmReport.h"
#include "telemetry/DisplayText.h"
#include "ui/ChannelChart.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;

// Qt calls init before each test and cleanup after it, so each test gets a fresh window and folder
// from SetUpWindow and leaves none behind through TearDownWindow.
class ExportControllerTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    void exportsWriteTheBytesOfTheLoadAndTheBoxes() {
        OpenWindow();
        // The capture sits in a folder whose name has a dot. The expected names are the capture's
        // full path plus ".csv" or ".tlm", so that dot must not be taken as the capture's
        // extension.
        const QString folderWithDot = QString::fromStdString(folder_->File("run.2"));
        QDir().mkpath(folderWithDot);
        const QString capture = folderWithDot + QStringLiteral("/pass");
        QFile::copy(ThreeRecordCapture(), capture);
        OpenWith({capture});
        // A typed value box reaches only the TLM report. The CSV must equal CsvText of the store
        // and must not contain "typed".
        Child<QLineEdit>(QStringLiteral("Text1_7"))->setText(QStringLiteral("typed"));
        Child<QAction>(QStringLiteral("WriteCSVFile"))->trigger();
        QCOMPARE(Status(), capture + QStringLiteral(".csv has been written"));
        Child<QAction>(QStringLiteral("WriteTLMFile"))->trigger();
        QCOMPARE(Status(), capture + QStringLiteral(".tlm has been written"));

        const std::string csv = test::ReadFileBytes((capture + QStringLiteral(".csv")).toStdString());
        QCOMPARE(csv, CsvText(window_->Document().Workspace().Store, '.'));
        QVERIFY(csv.find("typed") == std::string::npos);
        // The expected TLM is built from the display texts of the store's record at index 1 with
        // '.' as the decimal sign. Box 7 is then replaced by the typed text.
        std::array<std::string, kChannelCount> texts = RecordDisplayTexts(window_->Document().Workspace().Store.At(1), '.');
        texts[7] = "typed";
        QCOMPARE(test::ReadFileBytes((capture + QStringLiteral(".tlm")).toStdString()), TlmReportText(texts));
        QVERIFY(dialog_->errors.isEmpty());
    }

    // The table CSV for analysis tools goes where the user chooses, proposed
    // beside the capture; a cancel writes nothing.
    void tableCsvIsWrittenWhereTheUserChooses() {
        OpenWindow();
        const QString capture = QString::fromStdString(folder_->File("pass1.kss"));
        QFile::copy(ThreeRecordCapture(), capture);
        OpenWith({capture});
        const QString table = QString::fromStdString(folder_->File("analysis.csv"));
        // No tablePathAnswer is set yet, so the fake dialog gives no path and this trigger acts as
        // a cancel. Only the proposal is recorded: pass1.kss beside it becomes pass1-table.csv.
        Child<QAction>(QStringLiteral("WriteTableCSVFile"))->trigger();
        QCOMPARE(dialog_->tablePathProposal, QString::fromStdString(folder_->File("pass1-table.csv")));
        QVERIFY(!QFile::exists(table) && !QFile::exists(dialog_->tablePathProposal));
        dialog_->tablePathAnswer = table;
        Child<QAction>(QStringLiteral("WriteTableCSVFile"))->trigger();
        QCOMPARE(Status(), table + QStringLiteral(" has been written"));
        QCOMPARE(test::ReadFileBytes(table.toStdString()), TableCsvText(window_->Document().Workspace().Store));
        // Never over a loaded file.
        dialog_->tablePathAnswer = capture;
        Child<QAction>(QStringLiteral("WriteTableCSVFile"))->trigger();
        QVERIFY(Status().contains(QStringLiteral("could not be written")));
        QCOMPARE(test::ReadFileBytes(capture.toStdString()), test::ReadFileBytes(ThreeRecordCapture().toStdString()));
    }

    void exportsWithoutCaptureSayNoInputFile() {
        OpenWindow();
        // With nothing loaded, both exports stop at the status "no input file" and raise no error
        // dialog.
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
        // A folder already stands at the CSV's path. The write fails, the status names that path
        // with a reason, exactly one error dialog appears, and the three loaded records stay.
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
        // The first row loads a capture literally named pass.csv, which is also where the CSV
        // export of pass.kss would go.
        QTest::newRow("CSV is a loaded capture")
            << QStringLiteral("WriteCSVFile") << QStringLiteral("pass.csv") << QStringLiteral("pass.csv") << QStringLiteral("capture");
        QTest::newRow("TLM links to the capture")
            << QStringLiteral("WriteTLMFile") << QStringLiteral("pass.tlm") << QString() << QStringLiteral("link");
        QTest::newRow("CSV links to another capture")
            << QStringLiteral("WriteCSVFile") << QStringLiteral("pass.csv") << QStringLiteral("earlier.kss") << QStringLiteral("link");
    }
    // The output name always derives from pass.kss, the first capture, which stays the current
    // input even when a second capture is loaded.
    void exportNeverOverwritesALoadedFile() {
        QFETCH(QString, command);
        QFETCH(QString, output);
        QFETCH(QString, other);
        QFETCH(QString, outputKind);
        OpenWindow();
        QStringList captures{ThreeRecordCapture()};
        const std::string pass = folder_->File("pass.kss");
        // The shared capture is renamed so that the export targets become pass.csv and pass.tlm.
        std::filesystem::rename(captures[0].toStdString(), pass);
        captures[0] = QString::fromStdString(pass);
        if (!other.isEmpty()) {
            MakeFile(QStringLiteral("capture"), other.toStdString());
            captures << QString::fromStdString(folder_->File(other.toStdString()));
        }
        if (outputKind == QStringLiteral("link")) {
            // In the link rows the output is a link to the last capture: pass.kss itself when no
            // other is given, earlier.kss otherwise.
            MakeFile(outputKind, output.toStdString(), captures.last().toStdString());
        }
        OpenWith(captures);
        QCOMPARE(window_->Document().Workspace().Shared.CurrentInputPath, pass);
        std::vector<std::string> before;
        for (const QString& capture : captures) before.push_back(test::ReadFileBytes(capture.toStdString()));

        Child<QAction>(command)->trigger();
        const QString outputPath = QString::fromStdString(folder_->File(output.toStdString()));
        // The refusal must come through the usual "could not be written" status and end in
        // "refusing to overwrite it".
        QVERIFY2(Status().startsWith(outputPath + QStringLiteral(" could not be written: output ")), qPrintable(Status()));
        QVERIFY(Status().endsWith(QStringLiteral("refusing to overwrite it")));
        QCOMPARE(dialog_->errors.size(), 1);
        QVERIFY(dialog_->errors[0].startsWith(QStringLiteral("Error: ") + outputPath));
        for (int i = 0; i < captures.size(); ++i) QCOMPARE(test::ReadFileBytes(captures[i].toStdString()), before[i]);
        // A link target must still be a link afterwards, not replaced by a regular file, and no
        // capture's bytes may change.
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
        // In the BMP row the clashing file is also loaded as a capture. In the PNG row it is only
        // a link to pass.kss.
        MakeFile(outputKind, output.toStdString(), pass.toStdString());
        const std::string captureBytes = test::ReadFileBytes(pass.toStdString());
        OpenWith(outputKind == QStringLiteral("capture") ? QStringList{pass, outputPath} : QStringList{pass});
        QCOMPARE(window_->Document().Workspace().Shared.CurrentInputPath, pass.toStdString());

        // Command1 is the snapshot button. With the capture pass.kss, its pictures are named
        // pass.bmp and pass.png.
        Child<QPushButton>(QStringLiteral("Command1"))->click();
        QCOMPARE(Status(), outputPath + QStringLiteral(" could not be saved"));
        QCOMPARE(dialog_->errors.size(), 1);
        QVERIFY2(dialog_->errors[0].endsWith(QStringLiteral("refusing to overwrite it")), qPrintable(dialog_->errors[0]));
        QCOMPARE(test::ReadFileBytes(pass.toStdString()), captureBytes);
        QCOMPARE(test::ReadFileBytes(outputPath.toStdString()), captureBytes);
        // Nothing at all was written.
        const QStringList written = QDir(QString::fromStdString(folder_->Path().string()))
                                        .entryList({QStringLiteral("pass.*")}, QDir::Files | QDir::System);
        // QDir::System also lists links, so a count of two means only pass.kss and the clashing
        // output exist and no other pass.* file was written.
        QCOMPARE(written.size(), 2);
        QVERIFY(Leftovers().isEmpty());
        // The button is shown again after the failed snapshot.
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
    }

    void snapshotConvertsInProgramWithoutNconvert() {
        // IMAGE_PATH is written with a closing "/" and a CRLF line end. The Snaps folder is made
        // beforehand.
        folder_->Write("conf.ini", "IMAGE_PATH=" + folder_->File("Snaps") + "/\r\n");
        QDir().mkpath(QString::fromStdString(folder_->File("Snaps")));
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        Child<QPushButton>(QStringLiteral("Command1"))->click();
        const QString bmp = QString::fromStdString(folder_->File("Snaps/three.bmp"));
        const QString png = QString::fromStdString(folder_->File("Snaps/three.png"));
        // Without an external converter the program writes the PNG itself and removes the BMP.
        QCOMPARE(Status(), png + QStringLiteral(" converted and saved"));
        QVERIFY(!QFile::exists(bmp));
        QImage picture(png);
        QVERIFY(!picture.isNull());
        // The PNG must be 8-bit indexed with at most 256 colours, matching the -colors 256 that
        // the external converter is given.
        QCOMPARE(picture.format(), QImage::Format_Indexed8);
        QVERIFY(picture.colorCount() <= 256);
        // The whole layout with its status row below, also where the screen shows it scrolled.
        QWidget* layout = Child<QWidget>(QStringLiteral("WindowContent"));
        QWidget* bottomRow = Child<QWidget>(QStringLiteral("WindowBottomRow"));
        // The picture stacks the content above the bottom row, so its height is the sum of the two
        // heights at the content's width.
        QCOMPARE(picture.size(), QSize(layout->width(), layout->height() + bottomRow->height()));
        // The window's background is see-through, the chart's white is not.
        QCOMPARE(picture.pixel(2, 2), qRgba(240, 240, 240, 0));
        const QPoint inChart = window_->Chart().mapTo(layout, QPoint(5, 5));
        QCOMPARE(qAlpha(picture.pixel(inChart)), 255);
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
        QVERIFY(!Child<QCheckBox>(QStringLiteral("Check1"))->isHidden());
    }

    void snapshotHandsTheBmpToNconvertWithoutTheButtons() {
        const QString tools = QString::fromStdString(folder_->File("bin"));
        QDir().mkpath(tools);
        const QString argsFile = tools + QStringLiteral("/args.txt");
        const QString script = tools + QStringLiteral("/nconvert");
        // The fake converter writes its arguments one per line to args.tmp and then renames it to
        // args.txt, so args.txt appears only once it is complete.
        folder_->Write("bin/nconvert", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                                       "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The tool folder is put first on PATH for the click and restored right after it, so later
        // tests don't find the fake converter.
        qputenv("PATH", tools.toUtf8() + ":" + oldPath);

        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // The check box lies inside Frame1, so its rectangle is moved by the frame's top-left into
        // the layout's coordinates.
        const QRect checkBox = Child<QCheckBox>(QStringLiteral("Check1"))->geometry().translated(
            Child<QGroupBox>(QStringLiteral("Frame1"))->geometry().topLeft());
        // The status row stands below the layout in the picture.
        const QRect button = Child<QPushButton>(QStringLiteral("Command1"))->geometry().translated(
            0, Child<QWidget>(QStringLiteral("WindowContent"))->height());
        Child<QPushButton>(QStringLiteral("Command1"))->click();
        qputenv("PATH", oldPath);

        const QString bmp = QString::fromStdString(folder_->File("three.bmp"));
        QCOMPARE(Status(), QString::fromStdString(folder_->File("three.png")) + QStringLiteral(" converted and saved"));
        // QTRY_VERIFY polls because the converter is not waited for, and args.txt may appear only
        // after the status is set.
        QTRY_VERIFY(QFile::exists(argsFile));
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The converter gets the fixed arguments for PNG output, transparent grey and 256 colours,
        // with the BMP path last.
        QCOMPARE(QString::fromUtf8(args.readAll()),
                 QStringLiteral("-out\npng\n-transpcolor\n240\n240\n240\n-colors\n256\n-quiet\n-D\n") + bmp +
                     QLatin1Char('\n'));
        const QImage picture(bmp);
        QVERIFY(!picture.isNull());
        // Each control's area must be one uniform colour in the BMP, so neither the check box nor
        // the button was drawn.
        for (const QRect& area : {checkBox, button}) {
            const QRgb first = picture.pixel(area.topLeft());
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) QCOMPARE(picture.pixel(x, y), first);
            }
        }
        // Where the button would be, the picture shows the plain grey background.
        QCOMPARE(picture.pixel(button.center()), qRgb(240, 240, 240));
    }

    void snapshotBeforeAnyCaptureAndIntoAMissingFolder() {
        folder_->Write("conf.ini", "IMAGE_PATH=" + folder_->File("none") + "/\r\n");
        OpenWindow();
        Child<QPushButton>(QStringLiteral("Command1"))->click();
        // With no capture loaded, the picture is named snapshot.bmp. The missing "none" folder
        // makes the save fail with one error dialog.
        const QString bmp = QString::fromStdString(folder_->File("none/snapshot.bmp"));
        QCOMPARE(Status(), bmp + QStringLiteral(" could not be saved"));
        QCOMPARE(dialog_->errors.size(), 1);
        QVERIFY(dialog_->errors[0].startsWith(QStringLiteral("Error: ") + bmp));
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->isHidden());
    }

    // IMAGE_PATH names a folder with or without its closing "/"; a name
    // that is no folder stays the beginning of the pictures' names.
    void snapshotGoesIntoTheFolderImagePathNames_data() {
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<QString>("png");
        QTest::newRow("folder with /") << QStringLiteral("Snaps/") << QStringLiteral("Snaps/three.png");
        QTest::newRow("folder without /") << QStringLiteral("Snaps") << QStringLiteral("Snaps/three.png");
        // When IMAGE_PATH ends inside a name, that text becomes the prefix: Snaps/pic- gives
        // Snaps/pic-three.png.
        QTest::newRow("name beginning") << QStringLiteral("Snaps/pic-") << QStringLiteral("Snaps/pic-three.png");
    }
    void snapshotGoesIntoTheFolderImagePathNames() {
        QFETCH(QString, imagePath);
        QFETCH(QString, png);
        folder_->Write("conf.ini", "IMAGE_PATH=" + folder_->File(imagePath.toStdString()) + "\n");
        QDir().mkpath(QString::fromStdString(folder_->File("Snaps")));
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        Child<QPushButton>(QStringLiteral("Command1"))->click();
        const QString written = QString::fromStdString(folder_->File(png.toStdString()));
        QCOMPARE(Status(), written + QStringLiteral(" converted and saved"));
        QVERIFY(QFile::exists(written));
        // In the "folder without /" row the folder name must not be glued to the file name, as in
        // Snapsthree.png.
        QVERIFY(!QFile::exists(QString::fromStdString(folder_->File("Snapsthree.png"))));
    }

    // The picture is taken without the controls; each comes back as it was.
    void snapshotLeavesTheControlsAsTheyWere_data() {
        QTest::addColumn<QByteArray>("confIni");
        QTest::addColumn<bool>("buttonShown");
        QTest::newRow("button shown") << QByteArray("SCREENSHOT=YES\n") << true;
        QTest::newRow("button hidden") << QByteArray("SCREENSHOT=NO\n") << false;
    }
    void snapshotLeavesTheControlsAsTheyWere() {
        QFETCH(QByteArray, confIni);
        QFETCH(bool, buttonShown);
        // folder_->File("") gives the fixture folder itself as IMAGE_PATH, so the PNG lands beside
        // three.
        folder_->Write("conf.ini", confIni.toStdString() + "IMAGE_PATH=" + folder_->File("") + "\n");
        OpenWindow();
        OpenWith({ThreeRecordCapture()});
        auto* button = Child<QPushButton>(QStringLiteral("Command1"));
        // click() is called directly, so the row where SCREENSHOT=NO hides the button still takes
        // a snapshot.
        button->click();
        QCOMPARE(Status(), QString::fromStdString(folder_->File("three.png")) + QStringLiteral(" converted and saved"));
        // The button ends up shown or hidden just as the conf.ini row set it, and the check box is
        // shown again.
        QCOMPARE(!button->isHidden(), buttonShown);
        QVERIFY(!Child<QCheckBox>(QStringLiteral("Check1"))->isHidden());
    }
};

// Runs every test slot of the class through QTest::qExec and returns its result, which is zero
// when all pass.
int RunExportControllerTest(int argc, char** argv) {
    ExportControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ExportControllerTest.moc"
