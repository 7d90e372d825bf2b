/*
 * Runs --check-limits: RunLimitCheck pulls every record from a producer, gathers the excursions of
 * the selected ones, writes them as text lines or JSON lines, and maps the worst colour to the
 * exit status. RunCaptureLimitCheck builds that producer over the capture files and passes it to
 * the plan's WriteRecords, which hands an Excursions plan back to RunLimitCheck. Failures to read
 * files or write the packet log are told on err as they are found.
 */
#include "app/LimitCheckCommand.h"

#include <memory>
#include <ostream>

#include "app/DecodeCommand.h"
#include "capture/CaptureLoad.h"
#include "capture/CaptureOrder.h"
#include "capture/CaptureReaders.h"
#include "output/LimitReport.h"
#include "output/TextFile.h"
#include "telemetry/LimitExcursions.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

constexpr std::string_view kProgram = "pelorin-decode: ";

// Writes the excursions where the options say; false after telling a failure.
bool PutExcursions(const DecodeOptions& options, const LimitExcursions& excursions, const LimitSet& limits,
                   char decimalSeparator, std::ostream& out, std::ostream& err) {
    // The whole text is built before anything is written, so the --jsonl file is written in one
    // call.
    std::string text;
    for (const LimitExcursion& excursion : excursions.Excursions()) {
        if (options.jsonlPath) {
            AppendExcursionJsonLine(text, excursion, limits);
        } else {
            text += ExcursionText(excursion, limits, decimalSeparator);
            text += '\n';
        }
    }
    // With --jsonl "-" the JSON lines fall through to standard output.
    if (options.jsonlPath && *options.jsonlPath != "-") {
        const FileResult written = WriteTextFile(*options.jsonlPath, text);
        if (!written.Ok()) err << kProgram << EscapeControlCharacters(written.Text()) << '\n';
        return written.Ok();
    }
    out << text;
    out.flush();
    if (!out) err << kProgram << "standard output: write failed\n";
    return static_cast<bool>(out);
}

}  // namespace

// Green leaves the switch and gives kExitOk, so only Yellow and Red change the status.
int ExitStatusOfColour(LimitColour worst) {
    switch (worst) {
        case LimitColour::Red:
            return kExitRed;
        case LimitColour::Yellow:
            return kExitYellow;
        case LimitColour::Green:
            break;
    }
    return kExitOk;
}

int RunLimitCheck(const OutputPlan& plan, const RecordProducer& produce, char decimalSeparator, std::ostream& out,
                  std::ostream& err) {
    const DecodeOptions& options = plan.Options();
    const LimitSet& checked = *plan.CheckedLimits();
    LimitExcursions excursions(checked);
    // Position counts every record the producer gives, kept or not: with three records and only
    // the third within --from/--to, its excursion carries position 3.
    std::int64_t position = 0;
    const bool read = produce([&](const TelemetryRecord& record) {
        // Numbers count every record, as the outputs' do.
        ++position;
        if (options.selection.Keeps(record)) excursions.Take(position, record);
    });
    // As every output: the excursions of a part of the records are not
    // given as those of the run, unless asked for.
    if (!read && !options.keepGoing) return kExitFailure;
    // Reached with a failed read only under --keep-going: the excursions found are written, yet
    // the status below is still a failure.
    const bool written = PutExcursions(options, excursions, checked, decimalSeparator, out, err);
    if (!read || !written) return kExitFailure;
    return ExitStatusOfColour(excursions.WorstColour());
}

int RunCaptureLimitCheck(const OutputPlan& plan, char decimalSeparator, std::ostream& out, std::ostream& err) {
    const DecodeOptions& options = plan.Options();
    auto workspace = std::make_unique<TelemetryWorkspace>();
    // A capture that cannot be opened withholds the packet log too.
    const bool writesPacketLog = options.keepGoing || AllCapturesOpen(options.captures);
    CaptureLoad load(*workspace, writesPacketLog ? options.packetLogPath.value_or("") : "");
    load.Dispatcher().KeepNoDump();
    bool packetLogFailed = false;
    const RecordProducer produce = [&](const std::function<void(const TelemetryRecord&)>& sink) {
        // Every record is checked, past the store's limit: none is kept.
        load.Dispatcher().StreamRecordsTo(sink);
        const CaptureReader* reader = options.serverLog ? FindCaptureReader("server-log") : nullptr;
        load.ReadFiles(SortCapturePaths(options.captures), reader);
        const LoadReport& report = load.Report();
        for (const FileReport& file : report.Files()) {
            if (file.CouldNotRead()) err << kProgram << EscapeControlCharacters(file.readFailure.Text()) << '\n';
        }
        // The producer still returns false below, so RunLimitCheck writes nothing.
        if (report.AnyFileUnread() && !options.keepGoing) {
            err << kProgram << "no excursions written: a capture could not be read (--keep-going checks what the others hold)"
                << (options.packetLogPath && writesPacketLog ? "; the packet log has the frames that were read" : "")
                << '\n';
        }
        if (report.PassedOverFrames() > 0) err << kProgram << report.StatusText() << '\n';
        if (report.PacketLogFailures() > 0) {
            err << kProgram << "packet log " << EscapeControlCharacters(report.PacketLogFailure().Text()) << '\n';
            packetLogFailed = true;
        }
        // True only when every capture was read; passed-over frames and packet log failures do not
        // change it.
        return !report.AnyFileUnread();
    };
    const int status = plan.WriteRecords(produce, decimalSeparator, out, err, {});
    // A packet log failure turns even an all-green check into a failure.
    return packetLogFailed ? kExitFailure : status;
}

}  // namespace pelorin
