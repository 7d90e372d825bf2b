#include "app/DecodeCommand.h"

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/stat.h>

#include "capture/CaptureLoad.h"
#include "capture/CaptureOrder.h"
#include "capture/CaptureReaders.h"
#include "output/CsvWriter.h"
#include "app/LimitCheckCommand.h"
#include "output/JsonlWriter.h"
#include "output/LimitReport.h"
#include "output/RecordSelection.h"
#include "output/ReplacementFile.h"
#include "output/TableCsvWriter.h"
#include "output/TextFile.h"
#include "output/TlmReport.h"
#include "telemetry/DisplayText.h"
#include "telemetry/FileResult.h"
#include "telemetry/InputFile.h"
#include "telemetry/SystemError.h"
#include "telemetry/Utf8Text.h"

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
        err << kProgram << EscapeControlCharacters(result.Text()) << '\n';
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

// `limits`: with --with-limits, the limits whose states --jsonl and --table add.
bool WriteOutputs(const DecodeOptions& options, const RecordStore& store, char decimalSeparator, std::ostream& out,
                  std::ostream& err, const PlotWriter& plotWriter, const LimitSet* limits) {
    bool ok = true;
    if (options.plotPath) {
        const FileResult plotted = plotWriter(store, options, decimalSeparator, err);
        if (!plotted.Ok()) err << kProgram << EscapeControlCharacters(plotted.Text()) << '\n';
        ok &= plotted.Ok();
    }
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
        ok &= WriteOutput(*options.jsonlPath,
                          limits != nullptr ? SelectedJsonLinesWithLimits(store, options.selection, *limits)
                                            : SelectedJsonLines(store, options.selection),
                          out, err);
    }
    if (options.tablePath) {
        ok &= WriteOutput(*options.tablePath,
                          limits != nullptr ? SelectedTableCsvTextWithLimits(store, options.selection, *limits)
                                            : SelectedTableCsvText(store, options.selection),
                          out, err);
    }
    return ok;
}

// One output written as the records come, not whole at the end: a stream
// may hold more records than memory. A file goes to a temporary beside it
// that is put in place only by Finish(), so a failure, or a run whose
// outputs are withheld, keeps the old file; standard output gets the
// records as they come.
class StreamedOutput {
public:
    // Pieces that stay in the processor's cache while they are filled and
    // written; the room is taken once, so filling never moves the text.
    static constexpr std::size_t kFlushSize = std::size_t{64} << 10;
    static constexpr std::size_t kRoomForALongLine = std::size_t{16} << 10;

    StreamedOutput(const std::string& path, std::ostream& out) : path_(path), out_(out) {
        buffer_.reserve(kFlushSize + kRoomForALongLine);
    }

    bool Open() {
        if (path_ == "-") return true;
        file_.emplace(path_);
        failure_ = file_->Failure();
        return failure_.Ok();
    }
    std::string& Buffer() { return buffer_; }
    void FlushWhenFull() {
        if (buffer_.size() >= kFlushSize) Flush();
    }
    // Writes what is left and puts the file in place; false after a failure.
    bool Finish() {
        Flush();
        if (file_ && failure_.Ok()) failure_ = file_->Commit();
        Abandon();
        return failure_.Ok();
    }
    // Drops the file written so far; the old one stays.
    void Abandon() {
        if (file_) file_->Abandon();
    }
    const FileResult& Failure() const { return failure_; }

private:
    void Flush() {
        if (failure_.Ok() && path_ == "-") {
            FlushToStandardOutput();
        } else if (failure_.Ok()) {
            file_->Write(buffer_);
            failure_ = file_->Failure();
        }
        buffer_.clear();
    }
    void FlushToStandardOutput() {
        errno = 0;
        out_ << buffer_;
        out_.flush();
        if (!out_) failure_ = FileResult::Failed(errno != 0 ? errno : EIO, "standard output");
    }

    std::string path_;
    std::ostream& out_;
    std::optional<ReplacementFile> file_;
    FileResult failure_;
    std::string buffer_;
};

// Records written to the outputs as they are decoded, never held in the
// store: the tool's --stream, which knows no record limit, and a run whose
// outputs need no store, which takes only the store's records (see
// OutputsNeedNoStore).
class RecordStreams {
public:
    RecordStreams(const DecodeOptions& options, char decimalSeparator, std::ostream& out, const LimitSet* limits)
        : selection_(options.selection), decimalSeparator_(decimalSeparator), limits_(limits) {
        if (options.csvPath) csv_.emplace(*options.csvPath, out);
        if (options.jsonlPath) jsonl_.emplace(*options.jsonlPath, out);
        if (options.tablePath) table_.emplace(*options.tablePath, out);
    }

    // Opens the outputs, each with its header; false after telling the
    // first that cannot be opened (those after it are not tried).
    bool Open(std::ostream& err) {
        for (auto* output : Outputs()) {
            if (*output && !(*output)->Open()) {
                err << kProgram << EscapeControlCharacters((*output)->Failure().Text()) << '\n';
                return false;
            }
        }
        AppendHeaders();
        return true;
    }
    // Opens the outputs, each with its header; one that cannot be opened
    // is told by Finish, where the store's outputs would tell it.
    void OpenAll() {
        for (auto* output : Outputs()) {
            if (*output) (*output)->Open();
        }
        AppendHeaders();
    }
    void Take(const TelemetryRecord& record) {
        // Numbers count every decoded record, as the store's positions do.
        ++position_;
        if (!selection_.Keeps(record)) return;
        if (csv_) {
            if (selection_.IsEverything()) {
                AppendCsvLine(csv_->Buffer(), record, decimalSeparator_);
            } else {
                AppendCsvLine(csv_->Buffer(), record, selection_.Channels(), decimalSeparator_);
            }
            csv_->FlushWhenFull();
        }
        if (jsonl_) {
            if (limits_ != nullptr) {
                AppendJsonLineWithLimits(jsonl_->Buffer(), position_, record, selection_.Channels(), *limits_);
            } else {
                AppendJsonLine(jsonl_->Buffer(), position_, record, selection_.Channels());
            }
            jsonl_->FlushWhenFull();
        }
        if (table_) {
            if (limits_ != nullptr) {
                AppendTableCsvRowWithLimits(table_->Buffer(), position_, record, selection_.Channels(), *limits_);
            } else {
                AppendTableCsvRow(table_->Buffer(), position_, record, selection_.Channels());
            }
            table_->FlushWhenFull();
        }
    }
    // Puts the outputs in place, in the order the store's are written;
    // false after telling each that failed.
    bool Finish(std::ostream& err) {
        bool ok = true;
        for (auto* output : Outputs()) {
            if (*output && !(*output)->Finish()) {
                err << kProgram << EscapeControlCharacters((*output)->Failure().Text()) << '\n';
                ok = false;
            }
        }
        return ok;
    }
    void Abandon() {
        for (auto* output : Outputs()) {
            if (*output) (*output)->Abandon();
        }
    }

private:
    void AppendHeaders() {
        if (csv_) AppendCsvHeader(csv_->Buffer(), selection_.Channels());
        if (table_ && limits_ != nullptr) {
            AppendTableCsvHeaderWithLimits(table_->Buffer(), selection_.Channels());
        } else if (table_) {
            AppendTableCsvHeader(table_->Buffer(), selection_.Channels());
        }
    }
    std::array<std::optional<StreamedOutput>*, 3> Outputs() { return {&csv_, &jsonl_, &table_}; }

    const RecordSelection& selection_;
    char decimalSeparator_;
    const LimitSet* limits_;
    std::optional<StreamedOutput> csv_;
    std::optional<StreamedOutput> jsonl_;
    std::optional<StreamedOutput> table_;
    std::int64_t position_ = 0;
};

// True when the output may be written as the records come: a regular file
// or a name of none yet. Standard output, a FIFO or a device would get
// records before the run knows whether its outputs are withheld.
bool IsReplaceableFileOrNew(const std::string& path) {
    if (path == "-") return false;
    struct stat status {};
    return ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

// True when the run's outputs need no store, so its records are written as
// they are decoded instead of being held: --csv, --jsonl and --table, each
// a file, without --tlm and --plot, which read the store, and with every
// capture open (a run whose outputs are withheld for a missing capture
// opens none). Only the store's first 10000 records are taken, so the
// bytes, the counts and the messages are those of the store's run.
bool OutputsNeedNoStore(const DecodeOptions& options, bool capturesOpen) {
    if (options.stream || options.tlmPath || options.plotPath || !capturesOpen) return false;
    for (const auto* path : {&options.csvPath, &options.jsonlPath, &options.tablePath}) {
        if (*path && !IsReplaceableFileOrNew(**path)) return false;
    }
    return options.WritesOutput();
}

}  // namespace

bool AllCapturesOpen(const std::vector<std::string>& captures) {
    for (const std::string& capture : captures) {
        if (!InputFile(capture).Ok()) return false;
    }
    return true;
}

int RunDecodeCommand(const OutputPlan& plan, char decimalSeparator, std::ostream& out, std::ostream& err,
                     const PlotWriter& plotWriter) {
    const DecodeOptions& options = plan.Options();
    const LimitSet* limits = plan.StateLimits();
    // The workspace holds 10000 records; keep it off the stack.
    auto workspace = std::make_unique<TelemetryWorkspace>();
    // A capture that cannot be opened withholds every output, so the packet
    // log is not grown by a run that writes nothing else.
    const bool capturesOpen = AllCapturesOpen(options.captures);
    const bool writesPacketLog = options.keepGoing || capturesOpen;
    CaptureLoad load(*workspace, writesPacketLog ? options.packetLogPath.value_or("") : "");
    // The tool shows no dump: keeping one would cost memory and time.
    load.Dispatcher().KeepNoDump();
    RecordStreams streams(options, decimalSeparator, out, limits);
    const auto take = [&streams](const TelemetryRecord& record) { streams.Take(record); };
    const bool streamed = options.stream || OutputsNeedNoStore(options, capturesOpen);
    if (options.stream) {
        if (!streams.Open(err)) return kExitFailure;
        load.Dispatcher().StreamRecordsTo(take);
    } else if (streamed) {
        streams.OpenAll();
        load.Dispatcher().StreamRecordsTo(FrameDecoder::RecordSink(take, RecordStore::kCapacity));
    }
    // Each file is read as its content calls for, so exports and captures
    // mix in one load; a server log is named to be taken as one whatever
    // its lines look like.
    const CaptureReader* reader = options.serverLog ? FindCaptureReader("server-log") : nullptr;
    load.ReadFiles(SortCapturePaths(options.captures), reader);
    const LoadReport& report = load.Report();
    for (const FileReport& file : report.Files()) {
        if (file.CouldNotRead()) {
            err << kProgram << EscapeControlCharacters(file.readFailure.Text()) << '\n';
        }
    }
    bool ok = !report.AnyFileUnread();
    // A mistyped name must not replace good outputs with what the other captures hold.
    const bool withheld = !ok && !options.keepGoing;
    if (withheld && (options.WritesOutput() || options.packetLogPath)) {
        // A capture that opened but failed in its reading has had its frames logged.
        err << kProgram << "no output written: a capture could not be read (--keep-going writes what the others hold)"
            << (options.packetLogPath && writesPacketLog ? "; the packet log has the frames that were read" : "")
            << '\n';
    }
    if (plan.What() == OutputPlan::Kind::Records) {
        if (withheld) {
            streams.Abandon();
        } else {
            ok &= streamed ? streams.Finish(err)
                           : WriteOutputs(options, workspace->Store, decimalSeparator, out, err, plotWriter,
                                          limits);
        }
        if (report.PassedOverFrames() > 0 || report.PacketLogFailures() > 0) {
            err << kProgram << report.StatusText() << '\n';
        }
    } else {
        ok &= PutStandardOutput(out, report.SummaryText(), err);
    }
    if (report.PacketLogFailures() > 0) {
        err << kProgram << "packet log " << EscapeControlCharacters(report.PacketLogFailure().Text()) << '\n';
        ok = false;
    }
    return ok ? kExitOk : kExitFailure;
}

int WriteOutputsOfRecords(const OutputPlan& plan, const RecordProducer& produce, char decimalSeparator,
                          std::ostream& out, std::ostream& err, const PlotWriter& plotWriter) {
    const DecodeOptions& options = plan.Options();
    const LimitSet* limits = plan.StateLimits();
    if (options.stream) {
        RecordStreams streams(options, decimalSeparator, out, limits);
        if (!streams.Open(err)) return kExitFailure;
        if (!produce([&streams](const TelemetryRecord& record) { streams.Take(record); })) {
            streams.Abandon();
            return kExitFailure;
        }
        return streams.Finish(err) ? kExitOk : kExitFailure;
    }
    auto workspace = std::make_unique<TelemetryWorkspace>();
    std::int64_t leftOut = 0;
    const bool produced = produce([&](const TelemetryRecord& record) {
        TelemetryRecord* stored = workspace->Store.Append();
        if (stored == nullptr) {
            ++leftOut;
        } else {
            *stored = record;
        }
    });
    if (!produced) return kExitFailure;
    if (leftOut > 0) {
        err << kProgram << "the outputs hold the first " << RecordStore::kCapacity << " records; " << leftOut
            << (leftOut == 1 ? " more was" : " more were") << " left out (--stream writes --jsonl and --table whole)\n";
    }
    return WriteOutputs(options, workspace->Store, decimalSeparator, out, err, plotWriter, limits)
               ? kExitOk
               : kExitFailure;
}

}  // namespace pelorin
