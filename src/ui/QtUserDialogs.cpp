#include "ui/QtUserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace pelorin::ui {

std::optional<QStringList> QtUserDialogs::ChooseCaptures(QWidget* parent) {
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, QString(), QString(), QStringLiteral("Log Files (*.kss);;Text Files (*.txt);;All Files (*)"));
    if (files.isEmpty()) return std::nullopt;
    return files;
}

QString QtUserDialogs::ChooseServerLog(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        QStringLiteral("Log Files (*.log);;All Files (*)"));
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

}  // namespace pelorin::ui
