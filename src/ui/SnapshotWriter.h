#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include "telemetry/FileResult.h"

namespace pelorin::ui {

// Writes the picture as a BMP file, whole or not at all: on failure an
// older file of that name stays and nothing else is left behind.
FileResult SaveBmp(const QImage& picture, const QString& bmpPath);

// Turns the BMP into a PNG next to it: hands it to nconvert when that is on
// the PATH (started without waiting, with an argument list and no shell),
// otherwise converts it here: 256 colours, the window's grey background
// (kWindowGrey) transparent, the BMP deleted afterwards.
FileResult ConvertSnapshotToPng(const QImage& picture, const QString& bmpPath, const QString& pngPath);

// What nconvert is given for the BMP. The BMP's path is made absolute, so a
// file name that begins with "-" is never taken for an option.
QStringList NconvertArguments(const QString& bmpPath);

// The in-program conversion alone, written like the BMP.
FileResult WriteTransparentPng(const QImage& picture, const QString& pngPath);

}  // namespace pelorin::ui
