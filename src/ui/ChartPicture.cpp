#include "ui/ChartPicture.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>
#include <QSvgGenerator>
#include <cerrno>

#include "output/TextFile.h"
#include "ui/ChartPlot.h"
#include "ui/LocalPath.h"

namespace pelorin::ui {
namespace {

// A PDF's page is measured in points; at 72 dots an inch a pixel is a point.
constexpr int kPdfResolution = 72;
// An SVG's size in millimetres is that of the pixels on a common screen.
constexpr int kSvgResolution = 96;

QByteArray PngBytes(ChartPlot& plot, int width, int height) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    plot.toPixmap(width, height).save(&buffer, "PNG");
    return bytes;
}

QByteArray SvgBytes(ChartPlot& plot, int width, int height) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    generator.setResolution(kSvgResolution);
    generator.setViewBox(QRect(0, 0, width, height));
    generator.setTitle(QStringLiteral("Pelorin telemetry chart"));
    QCPPainter painter;
    if (!painter.begin(&generator)) return {};
    plot.toPainter(&painter, width, height);
    painter.end();
    return bytes;
}

QByteArray PdfBytes(ChartPlot& plot, int width, int height) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Pelorin Telemetry Decoder"));
    writer.setResolution(kPdfResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point), QPageLayout::Portrait,
                                     QMarginsF()));
    QCPPainter painter;
    if (!painter.begin(&writer)) return {};
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    plot.toPainter(&painter, width, height);
    painter.end();
    return bytes;
}

}  // namespace

QByteArray ChartPictureBytes(ChartPlot& plot, PictureFormat format, int width, int height) {
    // The line through the shown record belongs to the window, not to a report's picture.
    plot.SetMarkerLayerVisible(false);
    // Laid out once at the picture's size, so that its labels are fitted to
    // that size before it is drawn.
    plot.toPixmap(width, height);
    QByteArray bytes;
    switch (format) {
        case PictureFormat::Png:
            bytes = PngBytes(plot, width, height);
            break;
        case PictureFormat::Svg:
            bytes = SvgBytes(plot, width, height);
            break;
        case PictureFormat::Pdf:
            bytes = PdfBytes(plot, width, height);
            break;
    }
    plot.SetMarkerLayerVisible(true);
    plot.replot();
    return bytes;
}

FileResult WriteChartPicture(ChartPlot& plot, const QString& path, int width, int height) {
    const auto format = PictureFormatOfName(LocalPath(path));
    if (!format) return FileResult::Failed(EINVAL, LocalPath(path), "not a .png, .svg or .pdf name");
    if (width < 1 || height < 1) return FileResult::Failed(EINVAL, LocalPath(path), "picture size too small");
    const QByteArray bytes = ChartPictureBytes(plot, *format, width, height);
    if (bytes.isEmpty()) return FileResult::Failed(EIO, LocalPath(path), "the picture could not be drawn");
    return WriteTextFile(LocalPath(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace pelorin::ui
