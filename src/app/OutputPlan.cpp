#include "app/OutputPlan.h"

#include <ostream>
#include <string>
#include <vector>

#include "app/ArchiveLocation.h"
#include "app/DecodeCommand.h"
#include "app/LimitCheckCommand.h"
#include "archive/OpenArchive.h"
#include "output/LimitsFile.h"
#include "output/OutputConflict.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

constexpr std::string_view kProgram = "pelorin-decode: ";

OutputPlan::Kind KindOf(const DecodeOptions& options) {
    if (options.archiveAdd || options.passes || options.archiveSync || options.archiveUpgrade || options.archiveForget) {
        return OutputPlan::Kind::ArchiveOnly;
    }
    if (options.checkLimits) return OutputPlan::Kind::Excursions;
    if (options.WritesOutput() || (options.listen && options.jsonlPath)) return OutputPlan::Kind::Records;
    return OutputPlan::Kind::Summary;
}

// The files of the run's SQLite archive, its journals included, whether
// they exist or not: SQLite would take any of them for its own. None for
// a server's archive or a run without one.
std::vector<std::string> ArchiveFilesOf(const DecodeOptions& options) {
    if (!options.UsesArchiveCommand() && !(options.listen && options.archiveGiven)) return {};
    std::string error;
    const std::string location = ArchiveLocationOf(options, error);
    if (location.empty() || IsServerArchive(location)) return {};
    return {location, location + "-wal", location + "-shm", location + "-journal"};
}

// An output, or a capture, that is the archive by any spelling.
std::optional<OutputConflict> FindArchiveConflict(const DecodeOptions& options, const std::vector<std::string>& outputs) {
    const std::vector<std::string> archiveFiles = ArchiveFilesOf(options);
    if (archiveFiles.empty()) return std::nullopt;
    const std::string& archive = archiveFiles.front();
    for (const std::string& file : archiveFiles) {
        for (const std::string& output : outputs) {
            if (SameFile(output, file)) return OutputConflict{output, archive, true};
        }
        // The archive is written by an add: never one of its captures.
        for (const std::string& capture : options.captures) {
            if (SameFile(capture, file)) return OutputConflict{archive, capture, true};
        }
    }
    return std::nullopt;
}

// Tells on `err` when an output is an input, another output (standard
// output included) or the archive; true when it did.
bool TellOutputConflict(const DecodeOptions& options, std::ostream& err) {
    // Checked before anything is read or written: an output must never
    // replace or grow a capture being read, nor another output, nor the
    // archive.
    std::vector<std::string> inputs = options.captures;
    if (options.limitsPath) inputs.push_back(*options.limitsPath);
    const std::vector<std::string> outputs = options.OutputPathsWithStandardOutput();
    auto conflict = FindOutputConflict(inputs, outputs);
    if (!conflict) conflict = FindArchiveConflict(options, outputs);
    if (conflict) err << kProgram << OutputConflictText(*conflict) << '\n';
    return conflict.has_value();
}

// The limits of the run: the --limits file, else the one looked up as the
// window looks it up. Nothing after telling on `err` why none were read: a
// run must not pass a capture as green against half of them or none.
std::optional<LimitSet> LoadRunLimits(const DecodeOptions& options, std::ostream& err) {
    const std::string path = options.limitsPath.value_or(ThisProgramLimitsPath());
    FileResult read;
    std::optional<LimitSet> limits = ReadLimitsFile(path, &read);
    if (!limits) err << kProgram << "limits " << EscapeControlCharacters(read.Text()) << '\n';
    return limits;
}

// The limits reduced to the --channels, when given.
LimitSet LimitsOfSelectedChannels(const LimitSet& limits, const DecodeOptions& options) {
    if (!options.channelsText) return limits;
    LimitSet chosen;
    chosen.sourcePath = limits.sourcePath;
    for (const std::size_t channel : options.selection.Channels()) chosen.Set(channel, limits.Of(channel));
    return chosen;
}

}  // namespace

OutputPlan::OutputPlan(const DecodeOptions& options) : options_(options), kind_(KindOf(options)) {}

std::optional<OutputPlan> OutputPlan::Make(const DecodeOptions& options, bool canPlot, std::ostream& err, int& status) {
    OutputPlan plan(options);
    status = kExitUsage;
    if (plan.kind_ == Kind::Records && options.plotPath && !canPlot) {
        err << kProgram << "--plot: this build draws no charts (it was made without the window)\n";
        return std::nullopt;
    }
    if (TellOutputConflict(options, err)) return std::nullopt;
    status = kExitFailure;
    if (options.checkLimits || options.withLimits) {
        std::optional<LimitSet> limits = LoadRunLimits(options, err);
        if (!limits) return std::nullopt;
        plan.limits_ = options.checkLimits ? LimitsOfSelectedChannels(*limits, options) : std::move(*limits);
    }
    status = kExitOk;
    return plan;
}

int OutputPlan::WriteRecords(const RecordProducer& produce, char decimalSeparator, std::ostream& out, std::ostream& err,
                             const PlotWriter& plotWriter) const {
    if (kind_ == Kind::Excursions) return RunLimitCheck(*this, produce, decimalSeparator, out, err);
    return WriteOutputsOfRecords(*this, produce, decimalSeparator, out, err, plotWriter);
}

}  // namespace pelorin
