/*
 * Tests how UserFileLocations places the packet log, conf.ini, snapshots and settings according to
 * whether the program folder counts as writable, and how the main window uses those places.
 * Subfolders "data", "config", "pictures" and "documents" of the fixture's temporary folder play
 * the user's standard folders. init() gives each test a fresh folder and fresh fake dialogs, and
 * cleanup() destroys the window and every top-level widget, so nothing carries over between tests.
 * Window tests drive the window through its menu actions and the fake dialogs' queued answers,
 * then check the files on disk and the widgets' text.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "ui/LimitsController.h"
#include "ui/TelemetryDocument.h"
#include "ui/UserFileLocations.h"

using namespace pelorin;
using pelorin::synth::KissEncode;
using pelorin::test::TelemetryFrameWith;

class UserFileLocationsTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    // Resolves a name inside the test's temporary folder, which exists only between init() and
    // cleanup().
    QString Path(const char* name) const { return QString::fromStdString(folder_->File(name)); }
    // The tests expect these in this order: packet log in the first, conf.ini and settings in the
    // second, snapshots in the third, and the first open dialog in the fourth.
    ui::StandardFolders UserFolders() const {
        return {Path("data"), Path("config"), Path("pictures"), Path("documents")};
    }
    static void WriteFile(const QString& path, const QByteArray& bytes) {
        // Makes the parent folders first, so config/conf.ini can be written before config exists.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failing QVERIFY here returns only from this helper; QTest records the failure and the
        // calling test goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A window on the program folder `program`, taken as writable or not.
    void OpenWindowOn(const QString& program, bool writable) {
        // Replaces any open window. The fake dialogs in dialog_ must outlive it, and
        // TearDownWindow keeps that by resetting window_ first.
        window_ = std::make_unique<ui::MainWindow>(
            ui::MainWindowOptions{program, '.', Path("config/settings.conf"), Path("documents"),
                                  ui::UserFileLocations(program, writable, UserFolders())},
            *dialog_);
    }

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // The first open dialog starts in the bundled samples when the program
    // runs from its build, else in the user's documents.
    void firstOpenDialogStartsInTheSamplesOrTheDocuments() {
        // The build folder and the samples share the parent "source", the way a source tree holds
        // its build.
        const QString build = Path("source/build");
        const QString samples = Path("source/samples");
        QDir().mkpath(samples);
        // The program folder lies inside the build and the samples exist, so the samples are
        // chosen.
        const ui::UserFileLocations fromBuild(build + QStringLiteral("/src/app"), true, UserFolders());
        QCOMPARE(fromBuild.FirstCaptureFolder(build, samples), samples);
        // Installed, or with the samples gone: the documents.
        const ui::UserFileLocations installed(QStringLiteral("/usr/bin"), false, UserFolders());
        // /usr/bin lies outside the build, so the documents are chosen even though the samples
        // exist.
        QCOMPARE(installed.FirstCaptureFolder(build, samples), Path("documents"));
        // Even when run from the build, a samples folder that does not exist falls back to the
        // documents.
        QCOMPARE(fromBuild.FirstCaptureFolder(build, Path("source/gone")), Path("documents"));
        // A folder beside the build whose name begins as the build's does is no part of it.
        const ui::UserFileLocations beside(build + QStringLiteral("-old/src/app"), true, UserFolders());
        // ".../source/build-old/src/app" begins with ".../source/build" as a string, so the test
        // shows the check works on whole folder names.
        QCOMPARE(beside.FirstCaptureFolder(build, samples), Path("documents"));
    }

    // Each row gives the writable flag, whether a conf.ini already sits in the program folder, and
    // the expected paths relative to the temporary folder. An existing conf.ini beside an
    // installed program wins over the user's config.
    void placesEachFileByWhetherTheProgramFolderIsWritable_data() {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("confBesideProgram");
        QTest::addColumn<QString>("packetLog");
        QTest::addColumn<QString>("confIni");
        QTest::addColumn<QString>("snapshots");
        QTest::newRow("portable") << true << false << "program/packet.txt" << "program/conf.ini" << "program";
        QTest::newRow("installed") << false << false << "data/packet.txt" << "config/conf.ini" << "pictures";
        QTest::newRow("installed, conf.ini beside") << false << true << "data/packet.txt" << "program/conf.ini"
                                                    << "pictures";
    }
    void placesEachFileByWhetherTheProgramFolderIsWritable() {
        QFETCH(bool, writable);
        QFETCH(bool, confBesideProgram);
        QFETCH(QString, packetLog);
        QFETCH(QString, confIni);
        QFETCH(QString, snapshots);
        QVERIFY(QDir().mkpath(Path("program")));
        if (confBesideProgram) WriteFile(Path("program/conf.ini"), "SCREENSHOT=no\n");
        const ui::UserFileLocations files(Path("program"), writable, UserFolders());
        // Expected values are whole paths: for example root + "data/packet.txt" for the installed
        // rows.
        const QString root = QString::fromStdString(folder_->Path().string()) + QLatin1Char('/');
        QCOMPARE(files.Portable(), writable);
        QCOMPARE(files.PacketLogPath(), root + packetLog);
        QCOMPARE(files.ConfIniPath(), root + confIni);
        QCOMPARE(files.SnapshotFolder(), root + snapshots);
        // The settings file goes in the config folder in every row, the portable one included.
        QCOMPARE(files.SettingsFile(), root + QStringLiteral("config/pelorin-telemetry.conf"));
    }

    // A folder that cannot be written (nor made) stands for /usr/bin to a user.
    void findsWhetherTheProgramFolderIsWritable() {
        // ForThisProgram is given only the folder and works out writability itself; the
        // constructor above is told it.
        QVERIFY(ui::UserFileLocations::ForThisProgram(QString::fromStdString(folder_->Path().string())).Portable());
        QVERIFY(!ui::UserFileLocations::ForThisProgram(QStringLiteral("/proc/no-such-program-folder")).Portable());
    }

    // Installed: the window logs frames to the user's data folder, reads the
    // user's conf.ini and offers the log's folder to open.
    void installedWindowUsesTheUsersFolders() {
        QVERIFY(QDir().mkpath(Path("program")));
        QVERIFY(QDir().mkpath(Path("data")));
        // The only conf.ini is in the user's config folder, so an installed window must read it
        // from there.
        WriteFile(Path("config/conf.ini"), "IMAGE_PATH=/srv/Snap/\nSCREENSHOT=no\n");
        OpenWindowOn(Path("program"), false);
        QCOMPARE(window_->Document().Workspace().Shared.ImagePath, std::string("/srv/Snap/"));
        // With SCREENSHOT=no read, Command1 is expected to be hidden.
        QVERIFY(Child<QWidget>(QStringLiteral("Command1"))->isHidden());
        // Opening a one-record capture logs its frame, which must land in data and not beside the
        // program.
        OpenWith({Capture("one.kss", KissEncode(TelemetryFrameWith(1, 0, 1)))});
        QCOMPARE(window_->Document().Records().RecordCount(), 1);
        QVERIFY(QFile::exists(Path("data/packet.txt")));
        QVERIFY(!QFile::exists(Path("program/packet.txt")));
        // The command goes to the fake dialog's OpenFolder, which records the folder. The action's
        // tooltip names the log file itself.
        Trigger(QStringLiteral("MenuFilePacketLogFolder"));
        QCOMPARE(dialog_->openedFolders, QStringList{Path("data")});
        QCOMPARE(Child<QAction>(QStringLiteral("MenuFilePacketLogFolder"))->toolTip(), Path("data/packet.txt"));
    }

    // A limits file of the user's put in place while the window is open is
    // the one "Reload" reads: the file is looked up again, not only read again.
    void reloadLooksUpTheLimitsFileAgain() {
        QVERIFY(QDir().mkpath(Path("program")));
        OpenWindowOn(Path("program"), false);
        // At opening there is no limits.json in config, so the path found then lies elsewhere.
        QVERIFY(!window_->Limits().LimitsPath().startsWith(Path("config")));
        // Written only after the window is open: a minimal limits document with a single channel
        // that has a red "below" limit.
        WriteFile(Path("config/limits.json"),
                  "{\"format\": \"pelorin-limits\", \"version\": 1,\n"
                  " \"channels\": {\"Battery 1 Volt\": {\"red\": {\"below\": 6.0}}}}\n");
        Trigger(QStringLiteral("MenuChartLimits"));
        // Opens the limits window, then reloads from it.
        Child<QPushButton>(QStringLiteral("LimitsReload"))->click();
        QCOMPARE(window_->Limits().LimitsPath(), Path("config/limits.json"));
        auto* text = Child<QLabel>(QStringLiteral("LimitsText"));
        QVERIFY2(text->text().contains(Path("config/limits.json")), qPrintable(text->text()));
        QVERIFY2(text->text().contains(QStringLiteral("1 channel has limits.")), qPrintable(text->text()));
        // The reloaded limits must reach the document, not only the limits window's text.
        QVERIFY(!window_->Document().Limits().Empty());
    }

    // The Info window and the load details name the file the frames go to;
    // a path too long for the Info window's line is shortened in its middle
    // there and whole in its tooltip.
    void infoAndLoadDetailsNameThePacketLog_data() {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("packetLog");
        QTest::addColumn<bool>("wholeInInfo");
        QTest::newRow("portable") << true << "program" << "program/packet.txt" << true;
        QTest::newRow("installed") << false << "program" << "data/packet.txt" << true;
        // "program-" plus 200 'p' makes the path too wide for the Info line, so that row expects
        // it shortened.
        const QString longFolder = QStringLiteral("program-") + QString(200, QLatin1Char('p'));
        QTest::newRow("portable, long path") << true << longFolder << longFolder + QStringLiteral("/packet.txt")
                                             << false;
    }
    void infoAndLoadDetailsNameThePacketLog() {
        QFETCH(bool, writable);
        QFETCH(QString, program);
        QFETCH(QString, packetLog);
        QFETCH(bool, wholeInInfo);
        const QString root = QString::fromStdString(folder_->Path().string()) + QLatin1Char('/');
        const QString path = root + packetLog;
        QVERIFY(QDir().mkpath(root + program));
        QVERIFY(QDir().mkpath(Path("data")));
        OpenWindowOn(root + program, writable);

        // The Info window is top-level, not a child of window_, so Child<> cannot find it. It is
        // looked up among the top-level widgets by name, and the last match wins.
        Trigger(QStringLiteral("MnuInfo"));
        QLabel* shown = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != QStringLiteral("Info")) continue;
            shown = widget->findChild<QLabel*>(QStringLiteral("PacketLogPath"));
        }
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->toolTip(), path);
        QCOMPARE(shown->text() == path, wholeInInfo);
        // Shortening in the middle keeps the path's start (the first 8 characters of root) and its
        // end "/packet.txt".
        QVERIFY2(shown->text().endsWith(QStringLiteral("/packet.txt")) && shown->text().startsWith(root.left(8)),
                 qPrintable(shown->text()));
        // The text shown, whole or shortened, must fit the label's width.
        QVERIFY(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->width());

        OpenWith({Capture("one.kss", KissEncode(TelemetryFrameWith(1, 0, 1)))});
        QVERIFY(QFile::exists(path));
        Trigger(QStringLiteral("MnuLoadDetails"));
        const QString details = Child<QPlainTextEdit>(QStringLiteral("LoadDetailsText"))->toPlainText();
        // The load details must end with a "Packet log:" line naming the same file the frame was
        // written to.
        QVERIFY2(details.endsWith(QStringLiteral("\nPacket log: ") + path + QLatin1Char('\n')), qPrintable(details));
    }

    // Installed without a conf.ini anywhere: snapshots default to the user's pictures.
    void installedSnapshotsDefaultToThePicturesFolder() {
        QVERIFY(QDir().mkpath(Path("program")));
        OpenWindowOn(Path("program"), false);
        // With no conf.ini anywhere, the image path is the pictures folder with a trailing '/'.
        QCOMPARE(window_->Document().Workspace().Shared.ImagePath, Path("pictures").toStdString() + "/");
    }
};

// Called from WindowTestMain in place of QTEST_MAIN. qExec runs init() and cleanup() around each
// test slot and returns non-zero when any test fails.
int RunUserFileLocationsTest(int argc, char** argv) {
    UserFileLocationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UserFileLocationsTest.moc"
