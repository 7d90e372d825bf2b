/*
 * Writes the loaded records out as a CSV file, a TLM report or a table CSV, and saves a snapshot
 * picture of the window as BMP and PNG. Every export names its file after the current input path
 * and refuses to run without one. It checks the path against the document's loaded files before
 * writing and reports the outcome on the status line, adding an error dialog on failure through
 * ReportFailure. The snapshot briefly hides the listed controls, grabs the pictured widgets and
 * stacks them into one image.
 */
#include "ui/ExportController.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <array>

#include "output/CsvWriter.h"
#include "output/ExportPath.h"
#include "output/OutputConflict.h"
#include "output/SnapshotPath.h"
#include "output/TableCsvWriter.h"
#include "output/TextFile.h"
#include "output/TlmReport.h"
#include "ui/ChannelGrid.h"
#include "ui/LocalPath.h"
#include "ui/SnapshotWriter.h"
#include "ui/TelemetryDocument.h"
#include "ui/UserDialogs.h"
#include "ui/WidgetStyling.h"

namespace pelorin::ui {
namespace {

// The widgets' pictures one below the other, as the window shows them.
QImage StackedPicture(const QList<QWidget*>& widgets) {
    // The result is as wide as the widest picture and as tall as all of them together: 800x600
    // over 640x40 gives 800x640, with grey to the right of the narrower one.
    QList<QImage> pictures;
    QSize size(0, 0);
    for (QWidget* widget : widgets) {
        pictures << widget->grab().toImage();
        size = QSize(std::max(size.width(), pictures.last().width()), size.height() + pictures.last().height());
    }
    // A single widget's grab is returned as it is, with no copy drawn.
    if (pictures.size() == 1) return pictures.first();
    QImage stacked(size, pictures.first().format());
    stacked.fill(QColor(kWindowGrey));
    QPainter painter(&stacked);
    int top = 0;
    for (const QImage& picture : pictures) {
        // In the pictures' own pixels, whatever the screen's scale.
        QImage unscaled = picture;
        unscaled.setDevicePixelRatio(1);
        painter.drawImage(QPoint(0, top), unscaled);
        top += picture.height();
    }
    painter.end();
    // The stacked image takes the first picture's scale, so it shows at the size the widgets had.
    stacked.setDevicePixelRatio(pictures.first().devicePixelRatio());
    return stacked;
}

}  // namespace

// The controller is a child of the window and the actions are children of the controller, so Qt
// deletes all of them with the window.
ExportController::ExportController(TelemetryDocument& document, UserDialogs& dialogs, ExportSources sources,
                                   QWidget& window)
    : QObject(&window),
      document_(document),
      dialogs_(dialogs),
      sources_(std::move(sources)),
      window_(window),
      writeCsv_(new QAction(QStringLiteral("Write &CSV File"), this)),
      writeTlm_(new QAction(QStringLiteral("Write &TLM File"), this)),
      writeTable_(new QAction(QStringLiteral("Write T&able CSV…"), this)) {
    writeCsv_->setObjectName(QStringLiteral("WriteCSVFile"));
    connect(writeCsv_, &QAction::triggered, this, &ExportController::WriteCsvFile);
    writeTlm_->setObjectName(QStringLiteral("WriteTLMFile"));
    connect(writeTlm_, &QAction::triggered, this, &ExportController::WriteTlmFile);
    writeTable_->setObjectName(QStringLiteral("WriteTableCSVFile"));
    connect(writeTable_, &QAction::triggered, this, &ExportController::WriteTableCsvFile);
}

void ExportController::WriteCsvFile() {
    WriteExport("csv", CsvText(document_.Records(), sources_.decimalSeparator));
}

void ExportController::WriteTlmFile() {
    std::array<std::string, kChannelCount> texts;
    // One text per channel, as the channel grid shows it.
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        // The report holds 8-bit characters, as the exports always have.
        texts[channel] = sources_.grid->ValueText(channel).toLatin1().toStdString();
    }
    WriteExport("tlm", TlmReportText(texts));
}

void ExportController::WriteTableCsvFile() {
    const std::string& capture = document_.Workspace().Shared.CurrentInputPath;
    if (capture.empty()) {
        document_.TellStatus(QStringLiteral("no input file"));
        return;
    }
    // The dialog proposes a name derived from the capture; cancelling it writes nothing.
    const auto chosen = dialogs_.ChooseTablePath(&window_, FromLocalPath(TableExportFileName(capture)));
    if (!chosen) return;
    WriteExportTo(LocalPath(*chosen), TableCsvText(document_.Records()));
}

void ExportController::WriteExport(const char* extension, const std::string& bytes) {
    const std::string& capture = document_.Workspace().Shared.CurrentInputPath;
    if (capture.empty()) {
        document_.TellStatus(QStringLiteral("no input file"));
        return;
    }
    // The output path is derived from the capture path and the extension.
    WriteExportTo(ExportFileName(capture, extension), bytes);
}

void ExportController::WriteExportTo(const std::string& path, const std::string& bytes) {
    const QString shownPath = FromLocalPath(path);
    const auto reportUnwritten = [&](const std::string& why) {
        const QString reason = QString::fromLocal8Bit(why.c_str());
        ReportFailure(shownPath + QStringLiteral(" could not be written: ") + reason,
                      QStringLiteral("%1 could not be written:\n%2").arg(shownPath, reason));
    };
    // A path that clashes with a loaded file is refused before any byte is written.
    if (const auto conflict = document_.ConflictWithLoadedFiles({path})) {
        reportUnwritten(OutputConflictText(*conflict));
        return;
    }
    const FileResult result = WriteTextFile(path, bytes);
    if (!result.Ok()) {
        reportUnwritten(result.Reason());
        return;
    }
    // Success goes to the status line only; failures also open a dialog.
    document_.TellStatus(shownPath + QStringLiteral(" has been written"));
}

void ExportController::TakeSnapshot() {
    const SharedState& shared = document_.Workspace().Shared;
    const SnapshotPaths paths = SnapshotFileNames(shared.ImagePath, shared.CurrentInputPath);
    // Both target files are checked before either one is saved.
    if (const auto conflict = document_.ConflictWithLoadedFiles({paths.bmp, paths.png})) {
        ReportFailure(FromLocalPath(conflict->output) + QStringLiteral(" could not be saved"),
                      QString::fromLocal8Bit(OutputConflictText(*conflict).c_str()));
        return;
    }
    const QImage picture = PictureWithoutControls();
    const QString bmp = FromLocalPath(paths.bmp);
    const QString png = FromLocalPath(paths.png);
    const FileResult saved = SaveBmp(picture, bmp);
    if (!saved.Ok()) {
        ReportFailure(bmp + QStringLiteral(" could not be saved"), QString::fromLocal8Bit(saved.Text().c_str()));
        return;
    }
    document_.TellStatus(bmp + QStringLiteral(" saved"));
    // The PNG is made only after the BMP has been saved. A PNG failure shows a dialog but leaves
    // the BMP and its status message in place.
    const FileResult converted = ConvertSnapshotToPng(picture, bmp, png);
    if (!converted.Ok()) {
        dialogs_.ShowError(&window_, QStringLiteral("Error"),
                           QStringLiteral("The PNG could not be made: ") + QString::fromLocal8Bit(converted.Text().c_str()));
        return;
    }
    document_.TellStatus(png + QStringLiteral(" converted and saved"));
}

QImage ExportController::PictureWithoutControls() const {
    std::vector<bool> wasHidden;
    for (QWidget* control : sources_.hiddenInPicture) {
        // Each control's earlier state is kept, so one that was already hidden stays hidden after
        // the picture.
        wasHidden.push_back(control->isHidden());
        control->hide();
    }
    // They must be gone from the screen before the picture is taken.
    QCoreApplication::processEvents();
    const QImage picture = StackedPicture(sources_.pictured);
    for (std::size_t i = 0; i < wasHidden.size(); ++i) {
        sources_.hiddenInPicture[static_cast<qsizetype>(i)]->setHidden(wasHidden[i]);
    }
    return picture;
}



// The status line gets the short text and the dialog gets the full message.
void ExportController::ReportFailure(const QString& status, const QString& message) {
    document_.TellStatus(status);
    dialogs_.ShowError(&window_, QStringLiteral("Error"), message);
}

}  // namespace pelorin::ui
