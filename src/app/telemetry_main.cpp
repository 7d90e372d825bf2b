#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>

#include "telemetry/LocaleSeparator.h"
#include "ui/LoadController.h"
#include "ui/MainWindow.h"
#include "ui/QtUserDialogs.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin Telemetry Decoder"));
    QApplication::setDesktopFileName(QStringLiteral("pelorin-telemetry"));

    pelorin::ui::QtUserDialogs dialogs;
    // What the window remembers lives in the user's config folder, never in conf.ini.
    const QString settingsFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/pelorin-telemetry/pelorin-telemetry.conf");
    pelorin::ui::MainWindow window({QCoreApplication::applicationDirPath(), pelorin::LocaleDecimalSeparator(),
                                    settingsFile, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)},
                                   dialogs);
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           QGuiApplication::primaryScreen()->availableGeometry()));
    window.show();

    QStringList captures = QCoreApplication::arguments();
    captures.removeFirst();
    if (!captures.isEmpty()) {
        window.Loads().LoadCaptures(captures);
    }
    return QApplication::exec();
}
