/*
 * Starts the desktop decoder: creates the Qt application, finds the user's settings, capture,
 * recordings and packet log locations, builds the main window centred on the primary screen, and
 * hands any captures named on the command line to its loads before entering the event loop.
 */
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStyle>

#include "telemetry/LocaleSeparator.h"
#include "ui/LoadController.h"
#include "ui/LocalPath.h"
#include "ui/MainWindow.h"
#include "ui/QtUserDialogs.h"
#include "ui/UserFileLocations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin Telemetry Decoder"));
    QApplication::setDesktopFileName(QStringLiteral("pelorin-telemetry"));

    const QString programFolder = QCoreApplication::applicationDirPath();
    const auto userFiles = pelorin::ui::UserFileLocations::ForThisProgram(programFolder);
    pelorin::ui::QtUserDialogs dialogs(
        userFiles.SettingsFile(),
        userFiles.FirstCaptureFolder(QStringLiteral(PELORIN_BUILD_FOLDER), QStringLiteral(PELORIN_SAMPLES_FOLDER)));
    // Installed system-wide, the packet log goes to the user's data folder,
    // which may not be there yet.
    QDir().mkpath(QFileInfo(userFiles.PacketLogPath()).absolutePath());
    pelorin::ui::MainWindow window({programFolder, pelorin::LocaleDecimalSeparator(), userFiles.SettingsFile(),
                                    userFiles.RecordingsFolder(), userFiles},
                                   dialogs);
    // Centres the window at its current size within the primary screen's available area.
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           QGuiApplication::primaryScreen()->availableGeometry()));
    window.show();

    // From the bytes given, not arguments(), which loses a name that is not UTF-8.
    QStringList captures;
    // Every argument is taken as a capture path, and all of them go to the loads in one call after
    // the window is shown.
    for (int i = 1; i < argc; ++i) captures << pelorin::ui::FromLocalPath(argv[i]);
    if (!captures.isEmpty()) {
        window.Loads().LoadCaptures(captures);
    }
    return QApplication::exec();
}
