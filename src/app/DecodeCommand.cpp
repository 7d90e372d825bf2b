#include "app/DecodeCommand.h"

#include <cerrno>
#include <memory>
#include <ostream>

#include "capture/CaptureLoad.h"
#include "capture/CaptureOrder.h"
#include "capture/CaptureReaders.h"
#include "output/CsvWriter.h"
#include "output/JsonlWriter.h"
#include "output/OutputConflict.h"
#include "output/RecordSelection.h"
#include "output/TableCsvWriter.h"
#include "output/TextFile.h"
#include "output/TlmReport.h"
#include "telemetry/DisplayText.h"
#include "telemetry/SystemError.h"

namespace pelorin {
namespace {

constexpr std::string_view kProgram = "pelorin-decode: ";

// Writes the bytes to standard output and flushes it; false after its
// failure has been told on `err`, once: a stream that failed before is not
// told of again.
bool PutStandardOutput(std::ostream& out, std::string_view bytes, std::ostream& err) {
    if (!out) return false;
    errno = 0;
    out << bytes;
    out.flush();
    if (out) return true;
    err << kProgram << "standard output: " << (errno != 0 ? SystemErrorText(errno) : "write failed") << '\n';
    return false;
}

// Writes one output to a file, or to `out` for "-"; false after an error
// has been told on `err`.
bool WriteOutput(const std::string& path, const std::string& bytes, std::ostream& out, std::ostream& err) {
    if (path == "-") {
        return PutStandardOutput(out, bytes, err);
    }
    const FileResult result = WriteTextFile(path, bytes);
    if (!result.Ok()) {
        err << kProgram << result.Text() << '\n';
    }
    return result.Ok();
}

std::string TlmOfRecord(const RecordStore& store, std::int32_t record, char decimalSeparator) {
    // An empty load shows empty boxes.
    std::array<std::string, kChannelCount> texts{};
    if (store.RecordCount() > 0) {
        texts = RecordDisplayTexts(store.At(record), decimalSeparator);
    }
    return TlmReportText(texts);
}

bool WriteOutputs(const DecodeOptions& options, const RecordStore& store, char decimalSeparator, std::ostream& out,
                  std::ostream& err) {
    bool ok = true;
    if (options.csvPath) {
        ok &= WriteOutput(*options.csvPath, SelectedCsvText(store, options.selection, decimalSeparator), out, err);
    }
    if (options.tlmPath) {
        if (options.record > std::max(store.RecordCount(), 1)) {
            err << kProgram << "record " << options.record << " does not exist; the load holds "
                << store.RecordCount() << " records\n";
            ok = false;
        } else {
            ok &= WriteOutput(*options.tlmPath, TlmOfRecord(store, options.record, decimalSeparator), out, err);
        }
    }
    if (options.jsonlPath) {
        ok &= WriteOutput(*options.jsonlPath, SelectedJsonLines(store, options.selection), out, err);
    }
    if (options.tablePath) {
        ok &= WriteOutput(*options.tablePath, SelectedTableCsvText(store, options.selection), out, err);
    }
    return ok;
}

}  // namespace

int RunDecodeCommand(const DecodeOptions& options, char decimalSeparator, std::ostream& out, std::ostream& err) {
    // Checked before anything is read or written: an output must never
    // replace or grow a capture being read, nor another output.
    if (const auto conflict = FindOutputConflict(options.captures, options.OutputPaths())) {
        err << kProgram << OutputConflictText(*conflict) << '\n';
        return kExitUsage;
    }
    // The workspace holds 10000 records; keep it off the stack.
    auto workspace = std::make_unique<TelemetryWorkspace>();
    CaptureLoad load(*workspace, options.packetLogPath.value_or(""));
    // Each file is read as its content calls for, so exports and captures
    // mix in one load; a server log is named to be taken as one whatever
    // its lines look like.
    const CaptureReader* reader = options.serverLog ? FindCaptureReader("server-log") : nullptr;
    load.ReadFiles(SortCapturePaths(options.captures), reader);
    const LoadReport& report = load.Report();
    for (const FileReport& file : report.Files()) {
        if (file.CouldNotRead()) {
            err << kProgram << file.readFailure.Text() << '\n';
        }
    }
    bool ok = !report.AnyFileUnread();
    if (options.WritesOutput()) {
        ok &= WriteOutputs(options, workspace->Store, decimalSeparator, out, err);
        if (report.PassedOverFrames() > 0 || report.PacketLogFailures() > 0) {
            err << kProgram << report.StatusText() << '\n';
        }
    } else {
        ok &= PutStandardOutput(out, report.SummaryText(), err);
    }
    if (report.PacketLogFailures() > 0) {
        err << kProgram << "packet log " << report.PacketLogFailure().Text() << '\n';
        ok = false;
    }
    return ok ? kExitOk : kExitFailure;
}

}  // namespace pelorin
