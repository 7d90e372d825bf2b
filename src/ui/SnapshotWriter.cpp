/*
 * Saves window snapshots. SaveBmp encodes an RGB32 BMP in memory and writes it through the core's
 * WriteTextFile. ConvertSnapshotToPng then either starts nconvert on that BMP without waiting for
 * it, or reduces the picture itself to a 256-colour palette with the window grey transparent,
 * writes it as PNG the same way and removes the BMP. The in-program conversion works from the
 * QImage, not from the BMP on disk. NconvertArguments builds nconvert's argument list.
 */
#include "ui/SnapshotWriter.h"

#include <QBuffer>
#include <cerrno>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <string_view>

#include "output/IndexedImage.h"
#include "output/TextFile.h"
#include "ui/LocalPath.h"
#include "ui/WidgetStyling.h"

namespace pelorin::ui {
namespace {

// An image Qt could not encode: no system error number says why.
FileResult EncodingFailure(const QString& path, const QString& reason) {
    // The encoder reports only a text, so EIO is given as the error number.
    return FileResult::Failed(EIO, LocalPath(path), reason.toLocal8Bit().toStdString());
}

// The picture is made in memory and handed to the core's writer whole, so a
// full disk or a kill never leaves a cut picture, and an older one stays.
FileResult WriteImage(const QImage& image, const QString& path, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The buffer only fills `bytes`; no file has been opened yet, so a failure here leaves nothing
    // on disk.
    if (!writer.write(image)) return EncodingFailure(path, writer.errorString());
    // QByteArray's size is signed; it is cast for the string_view's length.
    return WriteTextFile(LocalPath(path),
                         std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::vector<std::uint32_t> RgbPixels(const QImage& picture) {
    // RGB32 stores one QRgb per pixel. The mask drops the alpha byte so the quantizer sees colour
    // alone: 0xFFC0C0C0 becomes 0xC0C0C0.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint32_t> pixels;
    // The product is taken in size_t, so a large picture does not overflow int.
    pixels.reserve(static_cast<std::size_t>(rgb.width()) * static_cast<std::size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // Each row is read through its own scan line, which skips any padding at a line's end.
        for (int x = 0; x < rgb.width(); ++x) pixels.push_back(line[x] & 0xFFFFFF);
    }
    return pixels;
}

QImage IndexedPicture(const IndexedImage& indexed, int width, int height) {
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (std::size_t i = 0; i < indexed.palette.size(); ++i) {
        // Each palette entry gets full alpha except the one at transparentIndex, which keeps alpha
        // 0. A transparentIndex of -1 matches no entry.
        const bool transparent = static_cast<int>(i) == indexed.transparentIndex;
        colours << (indexed.palette[i] | (transparent ? 0u : 0xFF000000u));
    }
    image.setColorTable(colours);
    for (int y = 0; y < height; ++y) {
        // The indices are read row by row, width per row, so they must hold at least width *
        // height entries. Each row is copied separately because Indexed8 scan lines may be padded.
        std::copy_n(indexed.indices.begin() + static_cast<std::ptrdiff_t>(y) * width, width, image.scanLine(y));
    }
    return image;
}

bool StartNconvert(const QString& bmpPath) {
    const QString nconvert = QStandardPaths::findExecutable(QStringLiteral("nconvert"));
    if (nconvert.isEmpty()) return false;
    // startDetached does not wait, so a process that merely starts counts as success; nconvert's
    // own result is never seen.
    return QProcess::startDetached(nconvert, NconvertArguments(bmpPath));
}

}  // namespace

QStringList NconvertArguments(const QString& bmpPath) {
    // The transparent colour goes in as three decimal numbers, red, green and blue, taken from
    // kWindowGrey; the path comes last, after -D.
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QString::number(qRed(kWindowGrey)),
            QString::number(qGreen(kWindowGrey)),
            QString::number(qBlue(kWindowGrey)),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            QFileInfo(bmpPath).absoluteFilePath()};
}

FileResult SaveBmp(const QImage& picture, const QString& bmpPath) {
    return WriteImage(picture.convertToFormat(QImage::Format_RGB32), bmpPath, "bmp");
}

FileResult WriteTransparentPng(const QImage& picture, const QString& pngPath) {
    // The grey is passed without alpha, to match the masked pixels from RgbPixels.
    const IndexedImage indexed = QuantizeTo256Colours(RgbPixels(picture), kWindowGrey & 0xFFFFFF);
    return WriteImage(IndexedPicture(indexed, picture.width(), picture.height()), pngPath, "png");
}

FileResult ConvertSnapshotToPng(const QImage& picture, const QString& bmpPath, const QString& pngPath) {
    if (StartNconvert(bmpPath)) {
        // The BMP is left for nconvert, and pngPath is not used on this path.
        return FileResult{};
    }
    FileResult result = WriteTransparentPng(picture, pngPath);
    // The BMP is removed only once the PNG is written, so a failed write keeps it; the result of
    // the removal is not checked.
    if (result.Ok()) {
        QFile::remove(bmpPath);
    }
    return result;
}

}  // namespace pelorin::ui
