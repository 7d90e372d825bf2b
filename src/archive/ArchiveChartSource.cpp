/*
 * Turns the archive levels its owner fetches into chart series. Series checks whether the held
 * overview answers the charted channels and the chosen range. It asks through Ask for a new
 * overview, or for a finer part when the view is zoomed past what the overview's buckets resolve.
 * It then builds the series from the overview, with the finer level spliced in where it covers.
 * Take installs arriving levels, and Choose and MarkStale reset or age what is held. Each point's
 * record number indexes shown_, which Record, RecordHeading and Envelope use to find the level and
 * record or bucket behind it.
 */
#include "archive/ArchiveChartSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "telemetry/ChannelTable.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

// Put into every channel row at a break, so the chart draws no line across the gap.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMsPerSecond = 1000;
// Columns asked for before the drawing has told its width.
constexpr int kColumnsBeforeKnown = 1000;
// A level this much coarser than the view's columns asks for a finer one.
constexpr double kCoarsestShown = 1.5;
// A finer level reaches this many view widths beyond either side, so a pan
// draws from it at once.
constexpr std::int64_t kViewsBesideEach = 1;

// Series keys are seconds, so 1500 ms becomes 1.5.
double KeyOf(std::int64_t timeMs) { return static_cast<double>(timeMs) / kMsPerSecond; }

// Keeps the asked channels in first-seen order, dropping duplicates and any index at or past
// kChannelCount; {3, 3, 1} gives {3, 1}.
std::vector<std::size_t> ChartedChannels(const std::vector<std::size_t>& asked) {
    std::vector<std::size_t> channels;
    for (const std::size_t channel : asked) {
        if (channel < kChannelCount && std::find(channels.begin(), channels.end(), channel) == channels.end()) {
            channels.push_back(channel);
        }
    }
    return channels;
}

// Counts both ends because ranges include them: {1000, 1999} spans 1000 ms. Computed in double so
// that extreme ends cannot overflow.
double SpanMs(TimeRange range) { return static_cast<double>(range.toMs) - static_cast<double>(range.fromMs) + 1; }

// The time of a point of a level: a record's, or a bucket's first and last.
std::int64_t FirstMs(const ArchiveChartLevel& level, std::size_t index) {
    return level.envelope ? level.buckets[index].firstMs : level.records[index].timeMs;
}
std::int64_t LastMs(const ArchiveChartLevel& level, std::size_t index) {
    return level.envelope ? level.buckets[index].lastMs : level.records[index].timeMs;
}
std::size_t PointCount(const ArchiveChartLevel& level) {
    return level.envelope ? level.buckets.size() : level.records.size();
}

// "2026-04-21 10:30:00.250" of a time in milliseconds.
std::string ExactTimeText(std::int64_t timeMs) {
    // Floors toward negative infinity so that millis stays within 0..999: -1 ms gives seconds -1
    // and millis 999.
    const std::int64_t seconds = timeMs >= 0 ? timeMs / 1000 : -((-timeMs + 999) / 1000);
    const std::int64_t millis = timeMs - seconds * 1000;
    // Formats the whole second, then appends three millisecond digits, so 250 gives ".250".
    std::string text = StampOfMicroseconds(seconds * kMicrosecondsPerSecond);
    text += '.';
    text += static_cast<char>('0' + millis / 100);
    text += static_cast<char>('0' + millis / 10 % 10);
    text += static_cast<char>('0' + millis % 10);
    return text;
}

// The series being built, with its breaks where the time between two
// points exceeds the gap limit.
class SeriesBuilder {
public:
    // Stores the limit in the series itself; a limit of zero or less turns breaks off in
    // BreakBefore.
    SeriesBuilder(ChartSeries& series, double gapLimitSeconds) : series_(series) {
        series_.gapLimitSeconds = gapLimitSeconds;
    }

    // `record` is the 1-based number of this point. A bucket yields two points sharing that
    // number: its minima at its first time and its maxima at its last.
    void Add(const ArchiveChartLevel& level, std::size_t index, std::int32_t record) {
        const double first = KeyOf(FirstMs(level, index));
        BreakBefore(first);
        if (!level.envelope) {
            // A record's values are indexed by channel number, while bucket minima and maxima are
            // indexed by row, since buckets hold only the charted channels.
            Point(first, record, [&](std::size_t row) { return level.records[index].values[series_.channels[row]]; });
            return;
        }
        const ArchiveChartBucket& bucket = level.buckets[index];
        Point(first, record, [&](std::size_t row) { return bucket.minima[row]; });
        Point(KeyOf(bucket.lastMs), record, [&](std::size_t row) { return bucket.maxima[row]; });
    }

private:
    void BreakBefore(double key) {
        // Makes no break before the first point, when limits are off, or when the step is within
        // the limit. With a limit of 10 s, a last key of 100 and a new key of 115 make a break.
        if (series_.keys.empty() || series_.gapLimitSeconds <= 0 || key - series_.keys.back() <= series_.gapLimitSeconds) {
            return;
        }
        // The break repeats the previous key with record 0, which ShownAt rejects, and NaN values.
        series_.keys.push_back(series_.keys.back());
        series_.records.push_back(0);
        for (std::vector<double>& row : series_.values) row.push_back(kNaN);
        ++series_.breaks;
    }
    template <typename Value>
    void Point(double key, std::int32_t record, Value value) {
        series_.keys.push_back(key);
        series_.records.push_back(record);
        for (std::size_t row = 0; row < series_.values.size(); ++row) series_.values[row].push_back(value(row));
    }

    ChartSeries& series_;
};

}  // namespace

// Dropping both levels and the pending query makes the next Series ask for the new range from
// scratch.
void ArchiveChartSource::Choose(const ArchiveChartRange& range) {
    chosen_ = range;
    overview_.reset();
    detail_.reset();
    asked_.reset();
    stale_ = false;
}

// The levels stay for drawing; clearing asked_ lets Ask send a query again even if it equals the
// one in flight.
void ArchiveChartSource::MarkStale() {
    stale_ = true;
    asked_.reset();
}

bool ArchiveChartSource::Take(std::shared_ptr<const ArchiveChartLevel> level) {
    // An answer to the outstanding query frees Ask to ask again, whether or not the level is kept.
    if (asked_ && *asked_ == level->query) asked_.reset();
    // A level fetched for a range chosen before the last Choose is dropped.
    if (!(level->query.range == chosen_)) return false;
    // No part means an overview, which replaces the held one and ends staleness.
    if (!level->query.part) {
        overview_ = std::move(level);
        // A finer level from before is of older records.
        if (stale_) detail_.reset();
        stale_ = false;
        return true;
    }
    // A finer level is kept only over an overview with the same channels, since Series splices the
    // two together.
    if (!overview_ || overview_->query.channels != level->query.channels) return false;
    detail_ = std::move(level);
    return true;
}

std::optional<TimeRange> ArchiveChartSource::CoveredRange() const {
    if (!overview_) return std::nullopt;
    return overview_->range;
}

void ArchiveChartSource::Ask(const ArchiveChartQuery& query) const {
    // Series calls this on every redraw; each query goes to the owner only once until it arrives,
    // is forgotten or is cleared by MarkStale.
    if (asked_ && *asked_ == query) return;
    asked_ = query;
    if (want_) want_(query);
}

bool ArchiveChartSource::Answers(const ArchiveChartLevel& level, const std::vector<std::size_t>& channels) const {
    return level.query.range == chosen_ && level.query.channels == channels;
}

double ArchiveChartSource::DefaultGapLimit() const {
    // Only called after Series has checked that overview_ is held.
    if (!overview_->envelope) {
        std::vector<double> times;
        times.reserve(overview_->records.size());
        for (const ArchivedRecord& record : overview_->records) times.push_back(KeyOf(record.timeMs));
        return DefaultGapLimitSeconds(times);
    }
    // Five times the median spacing, as for a load, the spacing taken
    // within each bucket of two records or more: a bucket with a gap in it
    // is one of many, so the median passes over it.
    std::vector<double> spacings;
    for (const ArchiveChartBucket& bucket : overview_->buckets) {
        // A bucket of one record has no spacing.
        if (bucket.count < 2) continue;
        // A bucket of 11 records over 20 s gives 2 s; a median of 2 s gives a limit of 10 s.
        spacings.push_back(static_cast<double>(bucket.lastMs - bucket.firstMs) / kMsPerSecond /
                           static_cast<double>(bucket.count - 1));
    }
    // With no spacing known, a limit of 0 turns breaks off.
    if (spacings.empty()) return 0;
    const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
    std::nth_element(spacings.begin(), middle, spacings.end());
    return std::max(1.0, 5 * *middle);
}

ChartSeries ArchiveChartSource::Series(const ChartSeriesRequest& request) const {
    ChartSeries series;
    series.mode = ChartAxisMode::Time;
    series.channels = ChartedChannels(request.channels);
    series.values.resize(series.channels.size());
    shown_.clear();
    shownLevels_.clear();
    // Until the drawing reports its width, kColumnsBeforeKnown columns are assumed.
    const int columns = request.pixelColumns > 0 ? request.pixelColumns : kColumnsBeforeKnown;
    const ArchiveChartQuery whole{series.channels, chosen_, std::nullopt, columns};
    const bool overviewFits = overview_ && Answers(*overview_, series.channels);
    // Asks for a fresh overview when the held one is for other channels or another range, or is
    // stale; a stale overview is still drawn meanwhile.
    if (!overviewFits || stale_) Ask(whole);
    if (!overviewFits) return series;

    const TimeRange covered = overview_->range;
    TimeRange view = covered;
    if (request.xRange) {
        // The visible x range in seconds is rounded outward to whole milliseconds and clamped to
        // what the overview covers.
        view.fromMs = std::max(covered.fromMs, static_cast<std::int64_t>(std::floor(request.xRange->lower * kMsPerSecond)));
        view.toMs = std::min(covered.toMs, static_cast<std::int64_t>(std::ceil(request.xRange->upper * kMsPerSecond)));
    }
    const bool detailHeld = detail_ && Answers(*detail_, series.channels);
    // A finer level is sought only when the overview is buckets, the view is not empty and nothing
    // is stale.
    if (overview_->envelope && view.fromMs <= view.toMs && !stale_) {
        // Milliseconds per column the view needs. A 30-day overview on 1000 columns has 2592000 ms
        // per column; zoomed to one day, 86400 are needed, so it is too coarse.
        const double neededWidth = SpanMs(view) / columns;
        const auto tooCoarse = [&](const ArchiveChartLevel& level) {
            return level.envelope && SpanMs(level.range) / level.query.columns > kCoarsestShown * neededWidth;
        };
        // A finer level already held serves only if it covers the whole view and is itself fine
        // enough.
        const bool detailFits = detailHeld && detail_->range.fromMs <= view.fromMs && detail_->range.toMs >= view.toMs &&
                                !tooCoarse(*detail_);
        if (tooCoarse(*overview_) && !detailFits) {
            // Widens the part by one view width on each side, clipped to the overview, and scales
            // the columns to match. A view in the middle gives three widths and 3 × columns.
            const std::int64_t room = (view.toMs - view.fromMs + 1) * kViewsBesideEach;
            const TimeRange part{std::max(covered.fromMs, view.fromMs - room), std::min(covered.toMs, view.toMs + room)};
            const double parts = SpanMs(part) / SpanMs(view);
            Ask({series.channels, chosen_, part, static_cast<int>(std::lround(columns * parts))});
        }
    }

    // A gap limit given in the request overrides the one derived from the overview.
    const double gapLimit = request.gapLimitSeconds.value_or(DefaultGapLimit());
    SeriesBuilder builder(series, gapLimit);
    const auto add = [&](const ArchiveChartLevel& level, std::size_t index) {
        // Record numbers are 1-based positions in shown_.
        shown_.push_back({&level, index});
        builder.Add(level, index, static_cast<std::int32_t>(shown_.size()));
    };
    // Holding the levels keeps the raw pointers in shown_ valid even after Take replaces overview_
    // or detail_.
    shownLevels_.push_back(overview_);
    const ArchiveChartLevel& coarse = *overview_;
    if (!detailHeld) {
        for (std::size_t i = 0; i < PointCount(coarse); ++i) add(coarse, i);
        return series;
    }
    // The overview outside the finer level's stretch, the finer level within.
    shownLevels_.push_back(detail_);
    const ArchiveChartLevel& fine = *detail_;
    std::size_t i = 0;
    // Adds overview points ending before the finer stretch, then every finer point, then skips
    // overview points starting inside that stretch and adds the rest.
    for (; i < PointCount(coarse) && LastMs(coarse, i) < fine.range.fromMs; ++i) add(coarse, i);
    for (std::size_t j = 0; j < PointCount(fine); ++j) add(fine, j);
    while (i < PointCount(coarse) && FirstMs(coarse, i) <= fine.range.toMs) ++i;
    for (; i < PointCount(coarse); ++i) add(coarse, i);
    return series;
}

const ArchiveChartSource::Shown* ArchiveChartSource::ShownAt(std::int32_t record) const {
    // Numbers outside 1..shown_.size(), including a break's 0, give null.
    if (record < 1 || static_cast<std::size_t>(record) > shown_.size()) return nullptr;
    return &shown_[static_cast<std::size_t>(record) - 1];
}

const TelemetryRecord* ArchiveChartSource::Record(std::int32_t record) const {
    const Shown* shown = ShownAt(record);
    if (shown == nullptr || shown->level->envelope) return nullptr;
    const ArchivedRecord& archived = shown->level->records[shown->index];
    // Converts milliseconds to microseconds for the stamp.
    record_.Timestamp = StampOfMicroseconds(archived.timeMs * (kMicrosecondsPerSecond / 1000));
    // record_ is reused, so the next call overwrites what the returned pointer shows.
    std::copy(archived.values.begin(), archived.values.end(), record_.Values.begin());
    record_.Source = archived.stations;
    record_.Stations = archived.stationCount;
    return &record_;
}

std::optional<std::int64_t> ArchiveChartSource::RecordTimeMs(std::int32_t record) const {
    const Shown* shown = ShownAt(record);
    if (shown == nullptr || shown->level->envelope) return std::nullopt;
    return shown->level->records[shown->index].timeMs;
}

std::vector<std::string> ArchiveChartSource::RecordHeading(std::int32_t record) const {
    const Shown* shown = ShownAt(record);
    if (shown == nullptr || shown->level->envelope) return {};
    const ArchivedRecord& archived = shown->level->records[shown->index];
    std::vector<std::string> lines{ExactTimeText(archived.timeMs) + " UTC"};
    // An empty station list is shown as text rather than as an empty line.
    lines.push_back(archived.stations.empty() ? std::string("no station known") : "Stations: " + archived.stations);
    return lines;
}

std::optional<ChartEnvelope> ArchiveChartSource::Envelope(std::int32_t record) const {
    const Shown* shown = ShownAt(record);
    if (shown == nullptr || !shown->level->envelope) return std::nullopt;
    const ArchiveChartBucket& bucket = shown->level->buckets[shown->index];
    ChartEnvelope envelope;
    envelope.heading.push_back(ExactTimeText(bucket.firstMs) + " to " + ExactTimeText(bucket.lastMs) + " UTC");
    envelope.heading.push_back(std::to_string(bucket.count) + (bucket.count == 1 ? " record" : " records"));
    envelope.minima = bucket.minima;
    envelope.maxima = bucket.maxima;
    return envelope;
}

}  // namespace pelorin
