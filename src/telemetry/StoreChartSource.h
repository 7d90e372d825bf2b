#pragma once

#include "telemetry/ChartSource.h"
#include "telemetry/RecordStore.h"

namespace pelorin {

// The records of a store, every point of every charted channel, whatever x
// range is in view.
class StoreChartSource : public ChartSource {
public:
    explicit StoreChartSource(const RecordStore& store) : store_(store) {}

    ChartSeries Series(const ChartSeriesRequest& request) const override;
    std::optional<std::size_t> Extend(ChartSeries& series, std::int32_t first, std::int32_t last) const override;
    const TelemetryRecord* Record(std::int32_t record) const override;

private:
    const RecordStore& store_;
};

}  // namespace pelorin
