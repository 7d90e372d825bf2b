#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "output/PictureFormat.h"
#include "telemetry/FileResult.h"

namespace pelorin::ui {

class ChartPlot;

// The chart drawn at width × height pixels (points for a PDF), as the file's bytes.
QByteArray ChartPictureBytes(ChartPlot& plot, PictureFormat format, int width, int height);

// Writes the chart as the path's extension says, whole or not at all.
FileResult WriteChartPicture(ChartPlot& plot, const QString& path, int width, int height);

}  // namespace pelorin::ui
