#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "archive/ArchiveAccess.h"
#include "archive/ArchiveChartLevel.h"

namespace pelorin::ui {

// Fetches a chart's levels of the archive on a thread of its own, which
// opens the archive once and keeps it: the window never waits for a read.
// A newer request cancels the one running and any waiting; the answer
// comes as a queued signal on the window's thread, only for the request
// asked last.
class ArchiveChartFetcher : public QObject {
    Q_OBJECT

public:
    ArchiveChartFetcher(ArchiveAccess access, QObject* parent);
    // Cancels what runs and waits for the thread, at most the rest of one read.
    ~ArchiveChartFetcher() override;

    void Fetch(const ArchiveChartQuery& query);
    // The request running or waiting stops; nothing is told of it.
    void Cancel();
    bool Busy() const { return busy_; }

signals:
    void fetched(std::shared_ptr<const pelorin::ArchiveChartLevel> level);
    // Before `fetched` of a range counted back from now that holds no
    // record: the time of the archive's newest record.
    void newestOutsideRange(qint64 newestMs);
    // The archive could not be opened or read: why, in one line.
    void failed(const QString& reason);

private:
    void Run();
    void Tell(std::uint64_t generation, std::shared_ptr<const ArchiveChartLevel> level, const std::string& error,
              std::optional<std::int64_t> newestMs = std::nullopt);

    const ArchiveAccess access_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<ArchiveChartQuery> waiting_;
    bool stopping_ = false;
    // The request asked last; one running under another number is cancelled.
    std::atomic<std::uint64_t> generation_{0};
    bool busy_ = false;
    std::thread thread_;
};

}  // namespace pelorin::ui

Q_DECLARE_METATYPE(std::shared_ptr<const pelorin::ArchiveChartLevel>)
