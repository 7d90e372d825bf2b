/*
 * Runs the archive commands of the decoding tool, each one opening a MissionArchive through
 * OpenArchiveOf, doing a single job and then telling what it did. The jobs are adding captures,
 * feeding archived records to the output plan, listing passes, syncing with a second archive,
 * upgrading and forgetting a station. Each failure is one line on err that starts with kProgram,
 * with archive and file text escaped of control characters. A run returns kExitOk only when its
 * work succeeded and `out` is still good after the report, so a failed final write fails the run.
 */
#include "app/ArchiveCommand.h"

#include "app/ArchiveLocation.h"

#include <filesystem>
#include <memory>
#include <ostream>

#include "archive/ArchiveCollector.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveSchema.h"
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

// Prefix of every line written to err, so the tool's lines can be told apart from other output.
constexpr std::string_view kProgram = "pelorin-decode: ";

// Tells an upgrade as it begins: it may take a while.
ArchiveNotice UpgradeTeller(std::ostream& err) {
    // The notice holds err by reference, so it must not outlive that stream; the flush puts the
    // line out before the long upgrade starts.
    return [&err](const std::string& words) { err << kProgram << EscapeControlCharacters(words) << '\n' << std::flush; };
}

TimeRange RangeOf(const RecordSelection& selection) {
    // A bound the selection leaves unset stays at TimeRange's default. For example, from 1500 µs
    // and to 2999 µs both give 2 ms, so only records at exactly 2 ms are read.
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
        // Only a start gives "from A", only an end gives "up to B", and both give "from A to B".
        words += (selection.From() ? " to " : " up to ") + IsoTimeOfStamp(StampOfMicroseconds(*selection.To()));
    }
    return words;
}

// Writable by default, so the archive may be made or upgraded. It returns null after writing
// exactly one error line, either why there is no location or why opening failed.
std::unique_ptr<MissionArchive> OpenArchiveOf(const DecodeOptions& options, std::ostream& err,
                                              ArchiveUse use = ArchiveUse::Write) {
    std::string error;
    const std::string location = ArchiveLocationOf(options, error);
    if (location.empty()) {
        err << kProgram << error << '\n';
        return nullptr;
    }
    ArchiveResult result;
    auto archive = OpenMissionArchive(location, result, {}, use, UpgradeTeller(err));
    if (archive == nullptr) err << kProgram << EscapeControlCharacters(result.error) << '\n';
    return archive;
}

// The other archive of a sync, one way. An SQLite file is named by its whole
// path, so that the same file typed from another folder has the same name.
SyncPeer PeerOf(MissionArchive& peer, const std::string& location, const char* direction, ArchiveResult& result) {
    // Only a local file's name is replaced below. A server archive, or a path that cannot be
    // resolved, keeps the name given here.
    SyncPeer named{{}, direction, AddressWithoutPassword(location)};
    if (!IsServerArchive(location)) {
        std::error_code error;
        // The error_code overloads report a failure instead of throwing, and a failure leaves the
        // name as it was.
        const auto whole = std::filesystem::weakly_canonical(std::filesystem::absolute(location, error), error);
        if (!error) named.name = whole.string();
    }
    // The peer's id comes back through `result`, and the caller syncs only when it is Ok.
    result = peer.ArchiveId(named.archiveId);
    return named;
}

void TellRestart(SyncRestart restart, const std::string& peerName, std::ostream& err) {
    // Any other restart kind writes nothing.
    if (restart == SyncRestart::PeerRemade) {
        err << kProgram << EscapeControlCharacters(peerName)
            << " is another archive than the one synced before (it was made anew): syncing it from the start\n";
    } else if (restart == SyncRestart::CursorBeyondEnd) {
        err << kProgram << EscapeControlCharacters(peerName)
            << " ends before where the last sync got to: syncing it from the start\n";
    }
}

void TellCounts(const MissionArchive& archive, const AddCounts& counts, std::ostream& out) {
    // Counts of one take the singular word, and every other count, zero included, takes the
    // plural.
    out << archive.Name() << ": " << counts.newFrames << (counts.newFrames == 1 ? " frame" : " frames") << " new ("
        << counts.newRecords << (counts.newRecords == 1 ? " record" : " records") << "), " << counts.knownFrames
        << " already there; " << counts.newReceptions
        << (counts.newReceptions == 1 ? " reception" : " receptions") << " new\n";
}

int RunArchiveAdd(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
    // Adding opens the archive for writing.
    auto archive = OpenArchiveOf(options, err);
    if (archive == nullptr) return kExitFailure;
    auto workspace = std::make_unique<TelemetryWorkspace>();
    CaptureLoad load(*workspace, options.packetLogPath.value_or(""));
    load.Dispatcher().KeepNoDump();
    // Every record goes to the archive: the store's limit is not the archive's.
    load.Dispatcher().StreamRecordsTo([](const TelemetryRecord&) {});
    // Receptions without a named station are credited to this machine's name.
    ArchiveCollector collector(*archive, {options.station.value_or(ThisStationName()), ReceptionOrigin::CaptureFile, {},
                                          options.archiveOtherFrames});
    load.Dispatcher().ObserveFramesWith(&collector);
    // A null reader is passed unless the server-log option is set, which forces that reader on
    // every file.
    const CaptureReader* reader = options.serverLog ? FindCaptureReader("server-log") : nullptr;
    load.ReadFiles(SortCapturePaths(options.captures), reader);
    // Flushed only after every file is read, so the last frames reach the archive before the
    // counts are told.
    const ArchiveResult added = collector.Flush();
    const LoadReport& report = load.Report();
    // An unread file or a failed flush fails the run, but the counts are still written below.
    bool ok = !report.AnyFileUnread() && added.Ok();
    for (const FileReport& file : report.Files()) {
        if (file.CouldNotRead()) err << kProgram << EscapeControlCharacters(file.readFailure.Text()) << '\n';
    }
    if (!added.Ok()) {
        err << kProgram << EscapeControlCharacters(added.error) << "; the frames of earlier transactions are kept\n";
    }
    // Frames passed over are told but do not fail the run.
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
    // The plan calls this producer. One record object is reused for every archived row, and
    // `found` stays readable after WriteRecords returns.
    const RecordProducer produce = [&](const std::function<void(const TelemetryRecord&)>& sink) {
        TelemetryRecord record;
        const ArchiveResult read = archive->ReadRecords(RangeOf(options.selection), [&](const ArchivedRecord& archived) {
            // A row with no time gets an empty timestamp; otherwise milliseconds are turned into
            // microseconds, so 1700 ms gives 1700000 µs.
            record.Timestamp = archived.timeMs == kNoArchiveTime ? std::string() : StampOfMicroseconds(archived.timeMs * 1000);
            record.Values = archived.values;
            record.Source = archived.stations;
            record.Stations = archived.stationCount;
            ++found;
            sink(record);
            // Returning true keeps the read going to the end of the range.
            return true;
        });
        if (!read.Ok()) err << kProgram << EscapeControlCharacters(read.error) << '\n';
        // The no-records line is written only after a read that succeeded, so a failure is never
        // reported as emptiness.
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
    // An empty list is told on err, but the header is still written and the exit is still ok.
    if (passes.empty()) err << kProgram << NoRecordsWords(options.selection) << '\n';
    // The header belongs only to the table; JSON output is lines alone.
    if (!options.passesJson) out << kPassTableHeader;
    for (const PassSummary& pass : passes) out << (options.passesJson ? PassJsonLine(pass) : PassTableLine(pass));
    out.flush();
    return out ? kExitOk : kExitFailure;
}

int RunArchiveSync(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
    // The local archive is opened first, so a bad local location stops the sync before the peer is
    // touched.
    auto local = OpenArchiveOf(options, err);
    if (local == nullptr) return kExitFailure;
    ArchiveResult opened;
    auto remote = OpenMissionArchive(*options.archiveSync, opened, {}, ArchiveUse::Write, UpgradeTeller(err));
    if (remote == nullptr) {
        err << kProgram << EscapeControlCharacters(opened.error) << '\n';
        return kExitFailure;
    }
    ArchiveResult result;
    const SyncPeer to = PeerOf(*remote, *options.archiveSync, "to", result);
    SyncRestart restart = SyncRestart::None;
    AddCounts sent;
    // When the peer's id could not be read, nothing is copied and the error below is told instead.
    if (result.Ok()) result = CopyNewFrames(*local, *remote, *local, to, sent, restart);
    TellRestart(restart, remote->Name(), err);
    if (result.Ok()) TellCounts(*remote, sent, out);
    if (result.Ok() && options.bothWays) {
        // The way back reuses the peer's name and id and changes only the direction. `restart` is
        // overwritten here, so each TellRestart tells only its own direction.
        SyncPeer from = to;
        from.direction = "from";
        AddCounts received;
        result = CopyNewFrames(*remote, *local, *local, from, received, restart);
        TellRestart(restart, remote->Name(), err);
        if (result.Ok()) TellCounts(*local, received, out);
    }
    if (!result.Ok()) {
        err << kProgram << EscapeControlCharacters(result.error) << "; a sync again goes on from there\n";
        return kExitFailure;
    }
    return out ? kExitOk : kExitFailure;
}

// Upgrades the archive alone. One that is not there is not made.
int RunArchiveUpgrade(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
    // This read-only open only checks that the archive exists and can be opened; it is closed at
    // once.
    if (OpenArchiveOf(options, err, ArchiveUse::Read) == nullptr) return kExitFailure;
    bool upgraded = false;
    std::string error;
    // The same options gave a location on the open above, so `error` is not looked at here.
    const std::string location = ArchiveLocationOf(options, error);
    ArchiveResult result;
    // Unlike UpgradeTeller, this notice also records that an upgrade ran, which picks the words
    // written below.
    auto archive = OpenMissionArchive(location, result, {}, ArchiveUse::Write, [&](const std::string& words) {
        upgraded = true;
        err << kProgram << EscapeControlCharacters(words) << '\n' << std::flush;
    });
    if (archive == nullptr) {
        err << kProgram << EscapeControlCharacters(result.error) << '\n';
        return kExitFailure;
    }
    out << archive->Name() << (upgraded ? ": upgraded to version " : ": at version ") << kArchiveSchemaVersion
        << (upgraded ? "\n" : " already\n");
    out.flush();
    return out ? kExitOk : kExitFailure;
}

// Takes a station's receptions out, in one transaction; a station the
// archive does not know changes nothing.
int RunArchiveForget(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
    auto archive = OpenArchiveOf(options, err);
    if (archive == nullptr) return kExitFailure;
    const std::string& station = *options.archiveForget;
    ForgetCounts counts;
    // Forgetting is limited to the selection's time range, rounded inwards as RangeOf does.
    const ArchiveResult forgot = archive->Forget(station, RangeOf(options.selection), counts);
    if (!forgot.Ok()) {
        err << kProgram << EscapeControlCharacters(forgot.error) << '\n';
        return kExitFailure;
    }
    const auto counted = [](std::int64_t count, const char* one, const char* many) {
        return std::to_string(count) + ' ' + (count == 1 ? one : many);
    };
    out << archive->Name() << ": forgot " << counted(counts.receptions, "reception", "receptions") << " of "
        << EscapeControlCharacters(station) << "; removed " << counted(counts.frames, "frame", "frames") << " and "
        << counted(counts.records, "record", "records") << "; moved the time of "
        << counted(counts.movedRecords, "record", "records") << '\n';
    out.flush();
    return out ? kExitOk : kExitFailure;
}

}  // namespace

// The first option set wins, in this order. Sync is the fallback and reads options.archiveSync, so
// callers must have set one of these options.
int RunArchiveCommand(const OutputPlan& plan, char decimalSeparator, std::ostream& out, std::ostream& err,
                      const PlotWriter& plotWriter) {
    const DecodeOptions& options = plan.Options();
    if (options.archiveAdd) return RunArchiveAdd(options, out, err);
    if (options.fromArchive) return RunFromArchive(plan, decimalSeparator, out, err, plotWriter);
    if (options.passes) return RunPasses(options, out, err);
    if (options.archiveUpgrade) return RunArchiveUpgrade(options, out, err);
    if (options.archiveForget) return RunArchiveForget(options, out, err);
    return RunArchiveSync(options, out, err);
}

}  // namespace pelorin
