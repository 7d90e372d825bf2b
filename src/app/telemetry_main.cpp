#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QStyle>

#include "ui/LoadController.h"
#include "ui/MainWindow.h"
#include "ui/QtUserDialogs.h"

namespace {

char LocaleDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin Telemetry Decoder"));
    QApplication::setDesktopFileName(QStringLiteral("pelorin-telemetry"));

    pelorin::ui::QtUserDialogs dialogs;
    pelorin::ui::MainWindow window({QCoreApplication::applicationDirPath(), LocaleDecimalSeparator()}, dialogs);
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
