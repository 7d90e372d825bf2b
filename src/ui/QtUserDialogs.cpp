#include "ui/QtUserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui/ConnectDialog.h"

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

std::optional<TncConnection> QtUserDialogs::ChooseTncConnection(QWidget* parent, const TncConnection& proposal) {
    ConnectDialog dialog(proposal, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
}

bool QtUserDialogs::AskDisconnectFirst(QWidget* parent) {
    return QMessageBox::question(parent, QStringLiteral("Open KISS File"),
                                 QStringLiteral("The TNC is connected. Disconnect to open files?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace pelorin::ui
