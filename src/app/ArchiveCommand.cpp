#include "app/ArchiveCommand.h"

#include "app/ArchiveLocation.h"

#include <memory>
#include <ostream>

#include "archive/ArchiveCollector.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveSync.h"
#include "archive/OpenArchive.h"
#include "archive/PassListText.h"
#include "capture/CaptureLoad.h"
#include "capture/CaptureOrder.h"
#include "capture/CaptureReaders.h"
#include "telemetry/UtcTime.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

constexpr std::string_view kProgram = "pelorin-decode: ";

TimeRange RangeOf(const RecordSelection& selection) {
    TimeRange range;
    // Archive times are whole milliseconds; the selection's microseconds
    // are rounded inwards (up at its start, down at its end, before 1970
    // too), so no record outside it is taken and none at a bound is missed.
    if (selection.From()) range.fromMs = CeilMilliseconds(*selection.From());
    if (selection.To()) range.toMs = FloorMilliseconds(*selection.To());
    return range;
}

// Said where a read finds no record: an empty output or a green check
// would read as "all there" or "all well".
std::string NoRecordsWords(const RecordSelection& selection) {
    std::string words = "the archive holds no records";
    if (selection.From()) words += " from " + IsoTimeOfStamp(StampOfMicroseconds(*selection.From()));
    if (selection.To()) {
        words += (selection.From() ? " to " : " up to ") + IsoTimeOfStamp(StampOfMicroseconds(*selection.To()));
    }
    return words;
}

std::unique_ptr<MissionArchive> OpenArchiveOf(const DecodeOptions& options, std::ostream& err,
                                              ArchiveUse use = ArchiveUse::Write) {
    std::string error;
    const std::string location = ArchiveLocationOf(options, error);
    if (location.empty()) {
        err << kProgram << error << '\n';
        return nullptr;
    }
    ArchiveResult result;
    auto archive = OpenMissionArchive(location, result, {}, use);
    if (archive == nullptr) err << kProgram << EscapeControlCharacters(result.error) << '\n';
    return archive;
}

void TellCounts(const MissionArchive& archive, const AddCounts& counts, std::ostream& out) {
    out << archive.Name() << ": " << counts.newFrames << (counts.newFrames == 1 ? " frame" : " frames") << " new ("
        << counts.newRecords << (counts.newRecords == 1 ? " record" : " records") << "), " << counts.knownFrames
        << " already there; " << counts.newReceptions
        << (counts.newReceptions == 1 ? " reception" : " receptions") << " new\n";
}

int RunArchiveAdd(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
    auto archive = OpenArchiveOf(options, err);
    if (archive == nullptr) return kExitFailure;
    auto workspace = std::make_unique<TelemetryWorkspace>();
    CaptureLoad load(*workspace, options.packetLogPath.value_or(""));
    load.Dispatcher().KeepNoDump();
    // Every record goes to the archive: the store's limit is not the archive's.
    load.Dispatcher().StreamRecordsTo([](const TelemetryRecord&) {});
    ArchiveCollector collector(*archive, {options.station.value_or(ThisStationName()), ReceptionOrigin::CaptureFile, {},
                                          options.archiveOtherFrames});
    load.Dispatcher().ObserveFramesWith(&collector);
    const CaptureReader* reader = options.serverLog ? FindCaptureReader("server-log") : nullptr;
    load.ReadFiles(SortCapturePaths(options.captures), reader);
    const ArchiveResult added = collector.Flush();
    const LoadReport& report = load.Report();
    bool ok = !report.AnyFileUnread() && added.Ok();
    for (const FileReport& file : report.Files()) {
        if (file.CouldNotRead()) err << kProgram << EscapeControlCharacters(file.readFailure.Text()) << '\n';
    }
    if (!added.Ok()) {
        err << kProgram << EscapeControlCharacters(added.error) << "; the frames of earlier transactions are kept\n";
    }
    if (report.PassedOverFrames() > 0) err << kProgram << report.StatusText() << '\n';
    TellCounts(*archive, collector.Counts(), out);
    if (report.PacketLogFailures() > 0) {
        err << kProgram << "packet log " << EscapeControlCharacters(report.PacketLogFailure().Text()) << '\n';
        ok = false;
    }
    return ok && out ? kExitOk : kExitFailure;
}

int RunFromArchive(const OutputPlan& plan, char decimalSeparator, std::ostream& out, std::ostream& err,
                   const PlotWriter& plotWriter) {
    const DecodeOptions& options = plan.Options();
    auto archive = OpenArchiveOf(options, err, ArchiveUse::Read);
    if (archive == nullptr) return kExitFailure;
    std::int64_t found = 0;
    const RecordProducer produce = [&](const std::function<void(const TelemetryRecord&)>& sink) {
        TelemetryRecord record;
        const ArchiveResult read = archive->ReadRecords(RangeOf(options.selection), [&](const ArchivedRecord& archived) {
            record.Timestamp = archived.timeMs == kNoArchiveTime ? std::string() : StampOfMicroseconds(archived.timeMs * 1000);
            record.Values = archived.values;
            record.Source = archived.stations;
            record.Stations = archived.stationCount;
            ++found;
            sink(record);
            return true;
        });
        if (!read.Ok()) err << kProgram << EscapeControlCharacters(read.error) << '\n';
        if (read.Ok() && found == 0) err << kProgram << NoRecordsWords(options.selection) << '\n';
        return read.Ok();
    };
    const int status = plan.WriteRecords(produce, decimalSeparator, out, err, plotWriter);
    // No record checked is no all-clear.
    return options.checkLimits && found == 0 && status == kExitOk ? kExitFailure : status;
}

int RunPasses(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
    auto archive = OpenArchiveOf(options, err, ArchiveUse::Read);
    if (archive == nullptr) return kExitFailure;
    std::vector<PassSummary> passes;
    const ArchiveResult listed = ListPasses(*archive, RangeOf(options.selection),
                                            options.passGapMs.value_or(kDefaultPassGapMs), passes);
    if (!listed.Ok()) {
        err << kProgram << EscapeControlCharacters(listed.error) << '\n';
        return kExitFailure;
    }
    if (passes.empty()) err << kProgram << NoRecordsWords(options.selection) << '\n';
    if (!options.passesJson) out << kPassTableHeader;
    for (const PassSummary& pass : passes) out << (options.passesJson ? PassJsonLine(pass) : PassTableLine(pass));
    out.flush();
    return out ? kExitOk : kExitFailure;
}

int RunArchiveSync(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
    auto local = OpenArchiveOf(options, err);
    if (local == nullptr) return kExitFailure;
    ArchiveResult opened;
    auto remote = OpenMissionArchive(*options.archiveSync, opened);
    if (remote == nullptr) {
        err << kProgram << EscapeControlCharacters(opened.error) << '\n';
        return kExitFailure;
    }
    AddCounts sent;
    ArchiveResult result = CopyNewFrames(*local, *remote, *local, "to " + remote->Name(), sent);
    if (result.Ok()) TellCounts(*remote, sent, out);
    if (result.Ok() && options.bothWays) {
        AddCounts received;
        result = CopyNewFrames(*remote, *local, *local, "from " + remote->Name(), received);
        if (result.Ok()) TellCounts(*local, received, out);
    }
    if (!result.Ok()) {
        err << kProgram << EscapeControlCharacters(result.error) << "; a sync again goes on from there\n";
        return kExitFailure;
    }
    return out ? kExitOk : kExitFailure;
}

}  // namespace

int RunArchiveCommand(const OutputPlan& plan, char decimalSeparator, std::ostream& out, std::ostream& err,
                      const PlotWriter& plotWriter) {
    const DecodeOptions& options = plan.Options();
    if (options.archiveAdd) return RunArchiveAdd(options, out, err);
    if (options.fromArchive) return RunFromArchive(plan, decimalSeparator, out, err, plotWriter);
    if (options.passes) return RunPasses(options, out, err);
    return RunArchiveSync(options, out, err);
}

}  // namespace pelorin
