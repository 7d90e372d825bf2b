#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "telemetry/FileResult.h"

namespace pelorin::ui {

class ChartPlot;

enum class PictureFormat { Png, Svg, Pdf };

// The format a picture file's name asks for by its extension (".png",
// ".svg", ".pdf", any case); nothing for another one.
std::optional<PictureFormat> PictureFormatOfPath(const QString& path);

// The chart drawn at width × height pixels (points for a PDF), as the file's bytes.
QByteArray ChartPictureBytes(ChartPlot& plot, PictureFormat format, int width, int height);

// Writes the chart as the path's extension says, whole or not at all.
FileResult WriteChartPicture(ChartPlot& plot, const QString& path, int width, int height);

}  // namespace pelorin::ui
