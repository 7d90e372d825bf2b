#pragma once

#include <string>

#include "telemetry/ChartSeries.h"
#include "telemetry/ChartSource.h"
#include "telemetry/RecordStore.h"

namespace pelorin {

// The points of a chart whose keys lie in [lower, upper], as the table CSV
// writes them ("," between cells, "." decimals whatever the locale, LF,
// UTF-8): a header "record,time_utc," and each charted channel's name with
// its unit in brackets, then one line per plotted point in key order: its
// record, its time "2026-04-21T10:30:00Z" (empty without a whole stamp) and
// each channel's value as plotted, a named state as its number, as
// AppendTableCsvNumber writes it. Break points are no
// data and give no line, nor does a record the store does not hold.
std::string ChartDataCsvText(const RecordStore& store, const ChartSeries& series, double lower, double upper);

// The same for a source whose points have no store numbers (the mission
// archive): the record cell stays empty, the time is the record's or, for
// a point that stands for many records, that of its key.
std::string ChartDataCsvText(const ChartSource& source, const ChartSeries& series, double lower, double upper);

}  // namespace pelorin
