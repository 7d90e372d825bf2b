/*
 * Lets the user pick capture files, or one server log, with Qt's open-file dialogs.
 */
#include "ui/QtCaptureFileDialog.h"

#include <QFileDialog>

namespace pelorin::ui {

std::optional<QStringList> QtCaptureFileDialog::ChooseCaptures(QWidget* parent) {
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, QString(), QString(), QStringLiteral("Log Files (*.kss);;Text Files (*.txt);;All Files (*)"));
    // Cancelling gives an empty list, told as nothing.
    if (files.isEmpty()) return std::nullopt;
    return files;
}

QString QtCaptureFileDialog::ChooseServerLog(QWidget* parent) {
    // On cancel the name is empty.
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        QStringLiteral("Log Files (*.log);;All Files (*)"));
}

}  // namespace pelorin::ui
