/*
 * Puts the chart window's questions to the user: a save path for a picture and then its size in a
 * small form, save paths for data and for a chart setup, an open path for a setup, and errors in a
 * message box. Each chooser gives nothing when the user cancels.
 */
#include "ui/QtChartDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>

namespace pelorin::ui {
namespace {

constexpr int kLargestPicturePixels = 20000;

QSpinBox* PixelBox(int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    // Widths and heights run from 16 to 20000 pixels; QSpinBox pulls a proposed size outside that
    // range to its nearest end, so 30000 becomes 20000.
    box->setRange(16, kLargestPicturePixels);
    box->setValue(value);
    box->setSuffix(QStringLiteral(" px"));
    return box;
}

std::optional<QSize> ChoosePictureSize(QWidget* parent, QSize size) {
    // The form, boxes and buttons are children of this dialog on the stack and go with it when the
    // function returns, so their values are read before that.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Picture Size"));
    auto* form = new QFormLayout(&dialog);
    QSpinBox* width = PixelBox(size.width(), &dialog);
    QSpinBox* height = PixelBox(size.height(), &dialog);
    form->addRow(QStringLiteral("Width:"), width);
    form->addRow(QStringLiteral("Height:"), height);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Ok accepts, while Cancel or closing the window rejects; only an accepted dialog gives a
    // size.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return QSize(width->value(), height->value());
}

std::optional<QString> SavePath(QWidget* parent, const QString& title, const QString& proposal, const QString& filter) {
    const QString file = QFileDialog::getSaveFileName(parent, title, proposal, filter);
    // The save dialog gives an empty name when cancelled.
    if (file.isEmpty()) return std::nullopt;
    return file;
}

}  // namespace

std::optional<PictureChoice> QtChartDialogs::ChoosePicture(QWidget* parent, const QString& proposal, QSize size) {
    const auto path = SavePath(parent, QStringLiteral("Export Picture"), proposal,
                               QStringLiteral("PNG picture (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
    if (!path) return std::nullopt;
    // The size is asked only after a path was chosen; cancelling either step drops the whole
    // export.
    const auto chosenSize = ChoosePictureSize(parent, size);
    if (!chosenSize) return std::nullopt;
    return PictureChoice{*path, *chosenSize};
}

std::optional<QString> QtChartDialogs::ChooseDataPath(QWidget* parent, const QString& proposal) {
    return SavePath(parent, QStringLiteral("Export Visible Data as CSV"), proposal,
                    QStringLiteral("CSV (*.csv);;All Files (*)"));
}

std::optional<QString> QtChartDialogs::ChooseSetupToSave(QWidget* parent, const QString& proposal) {
    return SavePath(parent, QStringLiteral("Save Chart Setup"), proposal,
                    QStringLiteral("Chart setup (*.json);;All Files (*)"));
}

std::optional<QString> QtChartDialogs::ChooseSetupToLoad(QWidget* parent, const QString& folder) {
    const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Load Chart Setup"), folder,
                                                      QStringLiteral("Chart setup (*.json);;All Files (*)"));
    if (file.isEmpty()) return std::nullopt;
    return file;
}

void QtChartDialogs::ShowError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

}  // namespace pelorin::ui
