#pragma once

#include <memory>

#include "telemetry/ChartSource.h"

namespace pelorin {

// One chart, two sources (the load and the archive): the points come from
// the one in use. After a switch the model is to be given its setup again.
class ChartSourceSwitch : public ChartSource {
public:
    ChartSourceSwitch(std::unique_ptr<ChartSource> first, std::unique_ptr<ChartSource> second)
        : first_(std::move(first)), second_(std::move(second)) {}

    void UseSecond(bool second) { secondInUse_ = second; }
    bool UsesSecond() const { return secondInUse_; }

    ChartSeries Series(const ChartSeriesRequest& request) const override { return InUse().Series(request); }
    std::optional<std::size_t> Extend(ChartSeries& series, std::int32_t first, std::int32_t last) const override;
    const TelemetryRecord* Record(std::int32_t record) const override { return InUse().Record(record); }
    bool SeriesFollowsRange() const override { return InUse().SeriesFollowsRange(); }
    std::vector<std::string> RecordHeading(std::int32_t record) const override { return InUse().RecordHeading(record); }
    std::optional<ChartEnvelope> Envelope(std::int32_t record) const override { return InUse().Envelope(record); }

private:
    const ChartSource& InUse() const { return secondInUse_ ? *second_ : *first_; }

    std::unique_ptr<ChartSource> first_;
    std::unique_ptr<ChartSource> second_;
    bool secondInUse_ = false;
};

}  // namespace pelorin
