#include "app/PlotWriter.h"

#include <QApplication>
#include <cstdio>
#include <memory>

#include "ui/ChartPicture.h"
#include "ui/ChartPlot.h"
#include "ui/LocalPath.h"

namespace pelorin {
namespace {

constexpr double kMicrosecondsPerSecond = 1e6;

// The --from and --to ends of a time axis; the data's own end where one is not given.
std::optional<ChartRange> TimeRange(const DecodeOptions& options, QCPRange all) {
    const auto from = options.selection.From();
    const auto to = options.selection.To();
    if (options.plotXMode != ChartAxisMode::Time || (!from && !to)) return std::nullopt;
    ChartRange range{all.lower, all.upper};
    if (from) range.lower = static_cast<double>(*from) / kMicrosecondsPerSecond;
    if (to) range.upper = static_cast<double>(*to) / kMicrosecondsPerSecond;
    if (!(range.lower < range.upper)) return std::nullopt;
    return range;
}

// Qt's notes on the desktop session it runs without (no XDG_RUNTIME_DIR
// where no one logged in, say) are no concern of a chart drawn offscreen;
// its warnings about the drawing itself are told, as the tool's lines are.
void TellDrawingWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QStringLiteral("QStandardPaths:"))) return;
    std::fprintf(stderr, "pelorin-decode: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

FileResult WritePlot(const RecordStore& store, const DecodeOptions& options, char decimalSeparator) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QtMessageHandler previousHandler = qInstallMessageHandler(TellDrawingWarnings);
    // Qt keeps the count's address for the application's life, which ends here.
    int argc = 1;
    char name[] = "pelorin-decode";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    if (QApplication::instance() == nullptr) application = std::make_unique<QApplication>(argc, argv);

    ChartSetup setup;
    setup.channels = options.selection.Channels();
    setup.xMode = options.plotXMode;
    ui::ChartPlot plot(store, decimalSeparator);
    plot.resize(options.plotWidth, options.plotHeight);
    plot.Show(setup);
    if (const auto range = TimeRange(options, plot.KeyRange())) {
        setup.xRange = range;
        plot.Show(setup);
    }
    const FileResult written =
        ui::WriteChartPicture(plot, ui::FromLocalPath(*options.plotPath), options.plotWidth, options.plotHeight);
    qInstallMessageHandler(previousHandler);
    return written;
}

}  // namespace pelorin
