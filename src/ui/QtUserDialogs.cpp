/*
 * Puts the main window's questions to the user through Qt dialogs and the connect dialog. The
 * capture and server log open dialogs each start in the folder last chosen in them, kept in the
 * settings file under its own key, and the first time in firstFolder_. The capture dialog's
 * filters are built from the capture readers' own filters.
 */
#include "ui/QtUserDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

#include "capture/CaptureReaders.h"
#include "ui/ConnectDialog.h"
#include "ui/Latin1Text.h"

namespace pelorin::ui {
namespace {

// The open dialog's filters: first every kind the program reads together
// (the one chosen at first, so no file it reads is hidden), then each kind.
QString CaptureDialogFilters() {
    QStringList kinds;
    QStringList patterns;
    for (const CaptureReader& reader : CaptureReaders()) {
        const QString filter = Latin1(reader.dialogFilter);
        kinds << filter;
        // Only the part between the first "(" and the last ")" holds patterns; a filter without
        // both is still offered as a kind but adds no patterns.
        const qsizetype open = filter.indexOf(QLatin1Char('('));
        const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) continue;
        for (const QString& pattern : filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Patterns shared by readers are listed once: readers with "A (*.kss)" and "B (*.kss
            // *.txt)" give "Files it reads (*.kss *.txt);;A (*.kss);;B (*.kss *.txt);;All Files
            // (*)".
            if (!patterns.contains(pattern)) patterns << pattern;
        }
    }
    return QStringLiteral("Files it reads (%1);;").arg(patterns.join(QLatin1Char(' '))) + kinds.join(QStringLiteral(";;")) +
           QStringLiteral(";;All Files (*)");
}

const QString kCapturesFolderKey = QStringLiteral("dialogs/capturesFolder");
const QString kServerLogFolderKey = QStringLiteral("dialogs/serverLogFolder");

}  // namespace

QtUserDialogs::QtUserDialogs(const QString& settingsFile, const QString& firstFolder)
    : memory_(settingsFile, QString()), firstFolder_(firstFolder) {}

std::optional<QStringList> QtUserDialogs::ChooseCaptures(QWidget* parent) {
    const QStringList files =
        QFileDialog::getOpenFileNames(parent, QString(), memory_.Value(kCapturesFolderKey, firstFolder_).toString(),
                                      CaptureDialogFilters());
    if (files.isEmpty()) return std::nullopt;
    // With several files picked, the folder of the first one is remembered.
    memory_.SetValue(kCapturesFolderKey, QFileInfo(files.front()).absolutePath());
    return files;
}

QString QtUserDialogs::ChooseServerLog(QWidget* parent) {
    const QString file = QFileDialog::getOpenFileName(parent, QString(), memory_.Value(kServerLogFolderKey, firstFolder_).toString(),
                                                      QStringLiteral("Log Files (*.log);;All Files (*)"));
    // Cancel leaves the remembered folder as it was and returns the empty name.
    if (!file.isEmpty()) memory_.SetValue(kServerLogFolderKey, QFileInfo(file).absolutePath());
    return file;
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

std::optional<QString> QtUserDialogs::ChooseTablePath(QWidget* parent, const QString& proposal) {
    const QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("Write Table CSV"), proposal,
                                                      QStringLiteral("Table CSV (*.csv);;All Files (*)"));
    if (file.isEmpty()) return std::nullopt;
    return file;
}

std::optional<int> QtUserDialogs::ChooseRecord(QWidget* parent, int shown, int count) {
    bool chosen = false;
    // The box starts at the shown record and takes only whole numbers from 1 to count.
    const int record = QInputDialog::getInt(parent, QStringLiteral("Go to Record"),
                                            QStringLiteral("Record (1 to %1):").arg(count), shown, 1, count, 1, &chosen);
    if (!chosen) return std::nullopt;
    return record;
}

std::optional<TncConnection> QtUserDialogs::ChooseTncConnection(QWidget* parent, const TncConnection& proposal) {
    ConnectDialog dialog(proposal, parent);
    // Chosen is read only after the user accepted the dialog.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
}

bool QtUserDialogs::AskDisconnectFirst(QWidget* parent) {
    // No is the default button, so Enter alone leaves the TNC connected; only Yes gives true.
    return QMessageBox::question(parent, QStringLiteral("Open KISS File"),
                                 QStringLiteral("The TNC is connected. Disconnect to open files?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool QtUserDialogs::OpenFolder(const QString& folder) {
    // The packet log's folder exists only once a frame was logged.
    QDir().mkpath(folder);
    // Gives whether the platform could open the folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace pelorin::ui
