#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "archive/ArchiveChartLevel.h"
#include "telemetry/ChartSource.h"

namespace pelorin {

// A chart over the mission archive, on a time axis: the chosen range as one
// overview level (every record where they fit its pixel columns, else one
// min/max bucket a column), and, zoomed in, a finer level of the part in
// view with some room either side to pan into. It never reads the archive:
// what it lacks it asks its owner for through `want` (once per query, at
// once, from the model's thread) and gives what it has meanwhile; the
// owner fetches on a worker, hands the level to Take and calls the model's
// SourceChanged. The record numbers of its points are positions in the
// series last given (the archive has no store numbers); both points of a
// bucket share one, and Record answers only for records, not buckets.
class ArchiveChartSource : public ChartSource {
public:
    using Want = std::function<void(const ArchiveChartQuery&)>;

    explicit ArchiveChartSource(Want want) : want_(std::move(want)) {}

    // Shows this range from now on: the levels held go.
    void Choose(const ArchiveChartRange& range);
    const ArchiveChartRange& Chosen() const { return chosen_; }
    // Keeps a fetched level that answers the chosen range; false for one
    // that came too late to mean anything.
    bool Take(std::shared_ptr<const ArchiveChartLevel> level);
    // The query asked last will not come (cancelled or failed): asked again
    // when the chart next needs it.
    void ForgetAsked() { asked_.reset(); }
    // The levels held are kept to draw until fresher ones come (live records
    // were added): the next series asks for them anew.
    void MarkStale();
    // Whether a query is on its way.
    bool Asking() const { return asked_.has_value(); }
    // The overview has come and holds no record.
    bool IsEmpty() const { return overview_ && overview_->recordCount == 0 && !stale_; }
    // The times the overview covers, once it has come.
    std::optional<TimeRange> CoveredRange() const;

    // The exact time of a record point, or nothing for a bucket or no point.
    std::optional<std::int64_t> RecordTimeMs(std::int32_t record) const;

    ChartSeries Series(const ChartSeriesRequest& request) const override;
    std::optional<std::size_t> Extend(ChartSeries&, std::int32_t, std::int32_t) const override { return std::nullopt; }
    // Valid until the next call.
    const TelemetryRecord* Record(std::int32_t record) const override;
    bool SeriesFollowsRange() const override { return true; }
    std::vector<std::string> RecordHeading(std::int32_t record) const override;
    std::optional<ChartEnvelope> Envelope(std::int32_t record) const override;

private:
    // A point of the series: a record or a bucket of a level.
    struct Shown {
        const ArchiveChartLevel* level = nullptr;
        std::size_t index = 0;
    };

    void Ask(const ArchiveChartQuery& query) const;
    bool Answers(const ArchiveChartLevel& level, const std::vector<std::size_t>& channels) const;
    const Shown* ShownAt(std::int32_t record) const;
    double DefaultGapLimit() const;

    Want want_;
    ArchiveChartRange chosen_;
    std::shared_ptr<const ArchiveChartLevel> overview_;
    std::shared_ptr<const ArchiveChartLevel> detail_;
    bool stale_ = false;
    mutable std::optional<ArchiveChartQuery> asked_;
    // The levels the series last given points into, kept while it is shown.
    mutable std::vector<std::shared_ptr<const ArchiveChartLevel>> shownLevels_;
    mutable std::vector<Shown> shown_;
    mutable TelemetryRecord record_;
};

}  // namespace pelorin
