#pragma once

#include <iosfwd>

#include "app/DecodeOptions.h"
#include "telemetry/FileResult.h"
#include "telemetry/RecordStore.h"

namespace pelorin {

// Draws the chart --plot asks for as the chart window draws it: the
// selected channels over UTC time or record numbers, --from and --to as the
// time axis's ends. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM
// names another, so it needs no screen. The picture is written as its
// name's extension says, whole or not at all. Fails when the time window
// holds no record.
// Records left out of a time axis for want of a time stamp are told on `err`.
FileResult WritePlot(const RecordStore& store, const DecodeOptions& options, char decimalSeparator, std::ostream& err);

}  // namespace pelorin
