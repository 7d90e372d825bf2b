#include "ui/ArchiveChartFetcher.h"

#include <QDateTime>

#include "archive/ArchiveChartRange.h"
#include "archive/OpenArchive.h"

namespace pelorin::ui {
namespace {

// A range that counts back from the clock, which may lie after the archive's last record.
bool CountsBackFromNow(const ArchiveChartQuery& query) {
    using Kind = ChartArchiveRange::Kind;
    const Kind kind = query.range.kind;
    return !query.part && (kind == Kind::Last24Hours || kind == Kind::Last7Days || kind == Kind::Last30Days);
}

// The time of the archive's newest record, for telling where the records are
// when a range before now holds none.
std::optional<std::int64_t> NewestRecordMs(MissionArchive& archive) {
    TimeRange whole;
    const ArchiveResult result =
        ResolveArchiveChartRange(archive, ChartArchiveRange{ChartArchiveRange::Kind::SinceLaunch, 0, 0}, 0, whole);
    if (!result.Ok() || whole.fromMs > whole.toMs) return std::nullopt;
    return whole.toMs;
}

}  // namespace

ArchiveChartFetcher::ArchiveChartFetcher(ArchiveAccess access, QObject* parent)
    : QObject(parent), access_(std::move(access)) {
    qRegisterMetaType<std::shared_ptr<const ArchiveChartLevel>>();
    thread_ = std::thread([this] { Run(); });
}

ArchiveChartFetcher::~ArchiveChartFetcher() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        ++generation_;
    }
    wake_.notify_all();
    thread_.join();
}

void ArchiveChartFetcher::Fetch(const ArchiveChartQuery& query) {
    {
        const std::lock_guard lock(mutex_);
        waiting_ = query;
        ++generation_;
    }
    busy_ = true;
    wake_.notify_all();
}

void ArchiveChartFetcher::Cancel() {
    {
        const std::lock_guard lock(mutex_);
        waiting_.reset();
        ++generation_;
    }
    busy_ = false;
}

void ArchiveChartFetcher::Run() {
    // One connection for this thread alone, opened at the first request and
    // again after a failure (the server may be back).
    std::unique_ptr<MissionArchive> archive;
    for (;;) {
        ArchiveChartQuery query;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
            if (stopping_) return;
            query = std::move(*waiting_);
            waiting_.reset();
            generation = generation_;
        }
        const auto cancelled = [this, generation] { return generation_ != generation; };
        ArchiveResult result;
        if (!archive) archive = access_.Open(result);
        if (!archive) {
            Tell(generation, nullptr, result.error);
            continue;
        }
        auto level = std::make_shared<ArchiveChartLevel>();
        result = FetchArchiveChartLevel(*archive, query, QDateTime::currentMSecsSinceEpoch(), cancelled, *level);
        if (cancelled()) continue;
        if (!result.Ok()) archive.reset();
        std::optional<std::int64_t> newest;
        if (result.Ok() && level->recordCount == 0 && CountsBackFromNow(query)) newest = NewestRecordMs(*archive);
        Tell(generation, result.Ok() ? std::move(level) : nullptr, result.error, newest);
    }
}

void ArchiveChartFetcher::Tell(std::uint64_t generation, std::shared_ptr<const ArchiveChartLevel> level,
                               const std::string& error, std::optional<std::int64_t> newestMs) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, level = std::move(level), error, newestMs] {
            // A newer request was made meanwhile: this answer is of no use.
            if (generation != generation_) return;
            busy_ = false;
            if (level) {
                if (newestMs) emit newestOutsideRange(*newestMs);
                emit fetched(level);
            } else {
                emit failed(QString::fromStdString(error));
            }
        },
        Qt::QueuedConnection);
}

}  // namespace pelorin::ui
