#include "app/PlotWriter.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <ostream>

#include "ui/ChartFile.h"
#include "ui/LocalPath.h"

namespace pelorin {
namespace {

// Qt's notes on the desktop session it runs without (no XDG_RUNTIME_DIR
// where no one logged in, say) are no concern of a chart drawn offscreen;
// its warnings about the drawing itself are told, as the tool's lines are.
void TellDrawingWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QStringLiteral("QStandardPaths:"))) return;
    std::fprintf(stderr, "pelorin-decode: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

FileResult WritePlot(const RecordStore& store, const DecodeOptions& options, char decimalSeparator, std::ostream& err) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QtMessageHandler previousHandler = qInstallMessageHandler(TellDrawingWarnings);
    // Qt keeps the count's address for the application's life, which ends here.
    int argc = 1;
    char name[] = "pelorin-decode";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    if (QApplication::instance() == nullptr) application = std::make_unique<QApplication>(argc, argv);

    ui::ChartFileRequest request;
    request.setup.channels = options.selection.Channels();
    request.setup.xMode = options.plotXMode;
    request.timeWindow = options.selection;
    request.path = ui::FromLocalPath(*options.plotPath);
    request.width = options.plotWidth;
    request.height = options.plotHeight;
    request.decimalSeparator = decimalSeparator;
    const ui::ChartFileResult written = ui::WriteChartFile(store, request);
    if (written.file.Ok() && options.plotXMode == ChartAxisMode::Time && written.recordsWithoutTime > 0) {
        err << "pelorin-decode: --plot: " << written.recordsWithoutTime
            << " records without a time stamp left out of the time axis\n";
    }
    qInstallMessageHandler(previousHandler);
    return written.file;
}

}  // namespace pelorin
