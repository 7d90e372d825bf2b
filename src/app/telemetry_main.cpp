#include <QApplication>
#include <QScreen>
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
    pelorin::ui::MainWindow window({QCoreApplication::applicationDirPath(), pelorin::LocaleDecimalSeparator()}, dialogs);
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
