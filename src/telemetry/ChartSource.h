#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/ChartSeries.h"
#include "telemetry/ChartSetup.h"
#include "telemetry/TelemetryRecord.h"

namespace pelorin {

// What a chart model asks its source for: the points of these channels on
// this x axis, over the x range in view.
struct ChartSeriesRequest {
    std::vector<std::size_t> channels;
    ChartAxisMode mode = ChartAxisMode::Record;
    // Nothing: five times the median spacing.
    std::optional<double> gapLimitSeconds;
    // The keys in view; nothing: all of them. A source that holds every
    // point gives all of them whatever is asked; one with levels of detail
    // gives the range at the detail its pixel columns can show.
    std::optional<ChartRange> xRange;
    // The pixel columns the x range is drawn over; 0 while none is known.
    int pixelColumns = 0;
};

// A point that stands for many records (a column's least and greatest
// value): what a pointer over it shows.
struct ChartEnvelope {
    // E.g. the time span and the number of records.
    std::vector<std::string> heading;
    // Per channel of the series, in its order.
    std::vector<double> minima;
    std::vector<double> maxima;
};

// Where a chart's points come from. The model asks, the drawing shows what
// the model holds, so a source can be swapped without touching the drawing.
// A source that answers later (an archive read in the background) gives what
// it has at once and, once more arrived, has its owner call
// ChartModel::SourceChanged, which asks again.
class ChartSource {
public:
    virtual ~ChartSource() = default;

    virtual ChartSeries Series(const ChartSeriesRequest& request) const = 0;
    // Adds the records first to last, just appended, to the end of the
    // series. Returns the index of the first added point, or nothing when
    // the series has to be asked for anew.
    virtual std::optional<std::size_t> Extend(ChartSeries& series, std::int32_t first, std::int32_t last) const = 0;
    // The record with this number while the source holds it, else nullptr.
    virtual const TelemetryRecord* Record(std::int32_t record) const = 0;
    // True when a series holds only the x range it was asked for (or a
    // detail fitted to it), so that a new range needs a new series.
    virtual bool SeriesFollowsRange() const { return false; }
    // The lines a pointer over the record shows above its values, where the
    // source knows more than a number and a stamp (an archived record's
    // exact time and stations); empty: those two.
    virtual std::vector<std::string> RecordHeading(std::int32_t /*record*/) const { return {}; }
    // The envelope a point stands for, where it is one rather than a record.
    virtual std::optional<ChartEnvelope> Envelope(std::int32_t /*record*/) const { return std::nullopt; }
};

}  // namespace pelorin
