#pragma once

#include <functional>
#include <iosfwd>
#include <optional>

#include "app/DecodeOptions.h"
#include "telemetry/ChannelLimits.h"
#include "telemetry/FileResult.h"
#include "telemetry/RecordStore.h"

namespace pelorin {

// Exit status of the tool.
// --check-limits: the worst colour met, when neither failure nor usage error.
enum ExitStatus : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitYellow = 3, kExitRed = 4 };

// Draws the --plot chart of a store; none in a build without the window's libraries.
using PlotWriter =
    std::function<FileResult(const RecordStore&, const DecodeOptions&, char decimalSeparator, std::ostream& err)>;

// Hands each record to the sink; false after a failure it has told.
using RecordProducer = std::function<bool(const std::function<void(const TelemetryRecord&)>& sink)>;

// What a run writes, decided once from its options before anything is read:
// the outputs of its records, or the excursions of --check-limits, or the
// load's summary; the limits they need; and that no output is an input,
// another output or the archive. Every source of records (captures, the
// archive, a live link) hands its records to the plan instead of deciding
// again.
class OutputPlan {
public:
    enum class Kind {
        // No output asked for: what each capture gave.
        Summary,
        // --csv, --tlm, --jsonl, --table and --plot (and with --listen --jsonl).
        Records,
        // --check-limits: the excursions, on standard output or in --jsonl.
        Excursions,
        // --archive-add, --passes, --archive-sync: the archive command's own.
        ArchiveOnly,
    };

    // Nothing, after telling why on `err`, when the run must not go on;
    // `status` is then its exit status (2 for a conflict, 1 for limits that
    // cannot be read).
    static std::optional<OutputPlan> Make(const DecodeOptions& options, bool canPlot, std::ostream& err, int& status);

    Kind What() const { return kind_; }
    const DecodeOptions& Options() const { return options_; }
    // --with-limits: the limits whose states --table and --jsonl add; null without.
    const LimitSet* StateLimits() const { return kind_ == Kind::Records && limits_ ? &*limits_ : nullptr; }
    // --check-limits: the limits checked, of the --channels only; null without.
    const LimitSet* CheckedLimits() const { return kind_ == Kind::Excursions && limits_ ? &*limits_ : nullptr; }

    // Writes what the plan holds from the records a source produces (the
    // archive, or captures checked for limits): the outputs, or the
    // excursions. The exit status.
    int WriteRecords(const RecordProducer& produce, char decimalSeparator, std::ostream& out, std::ostream& err,
                     const PlotWriter& plotWriter) const;

private:
    explicit OutputPlan(const DecodeOptions& options);

    DecodeOptions options_;
    Kind kind_ = Kind::Summary;
    std::optional<LimitSet> limits_;
};

}  // namespace pelorin
