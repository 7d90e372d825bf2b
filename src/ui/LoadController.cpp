/*
 * Runs each load into the TelemetryDocument on the GUI thread. A load resets the document with
 * BeginNewLoad, then reads between BeginLoading and EndLoading into one CaptureLoad. After each
 * file it notes the records that file appended, selects a channel and redraws the shown record.
 * Unless no files were chosen, it ends by building a LoadSummary for the status line and the
 * details dialog and emitting loadFinished. The loading_ flag refuses a second load from every
 * entry point, drops included. A cancel only sets cancelRequested_, which the capture list loop
 * checks between files after letting events run.
 */
#include "ui/LoadController.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QWidget>
#include <filesystem>

#include "capture/CaptureOrder.h"
#include "capture/CaptureReaders.h"
#include "ui/LoadDetailsDialog.h"
#include "ui/LocalPath.h"
#include "ui/TelemetryDocument.h"
#include "ui/UserDialogs.h"

namespace pelorin::ui {
namespace {

// The channels FinishFile selects after a capture or export and after a server log.
constexpr int kChannelAfterCapture = 6;
constexpr int kChannelAfterServerLog = 19;
// A load that ends sooner needs no progress window.
constexpr int kProgressDelayMs = 400;

// Converts to local paths so the capture code decides the order, then converts the result back.
QStringList SortedPaths(const QStringList& paths) {
    std::vector<std::string> local;
    for (const QString& path : paths) local.push_back(LocalPath(path));
    QStringList sorted;
    for (const std::string& path : SortCapturePaths(std::move(local))) sorted << FromLocalPath(path);
    return sorted;
}

// A drag is taken only when every URL is a local file; no URLs, or any remote one, refuses the
// whole drag.
bool AllLocalFiles(const QMimeData& data) {
    if (!data.hasUrls()) return false;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) return false;
    }
    return true;
}

}  // namespace

// Parented to the window, so Qt deletes the controller with it; the actions are children of the
// controller.
LoadController::LoadController(TelemetryDocument& document, UserDialogs& dialogs, QString packetLogPath,
                               QWidget& window)
    : QObject(&window),
      document_(document),
      dialogs_(dialogs),
      packetLogPath_(std::move(packetLogPath)),
      window_(window),
      openCaptures_(new QAction(QStringLiteral("&Open KISS File"), this)),
      openServerLog_(new QAction(QStringLiteral("Open &Serverlog"), this)),
      showDetails_(new QAction(QStringLiteral("Load &Details"), this)),
      cancel_(new QAction(QStringLiteral("Cancel Load"), this)) {
    openCaptures_->setObjectName(QStringLiteral("MenuFileOpen"));
    openCaptures_->setShortcut(QKeySequence::Open);
    connect(openCaptures_, &QAction::triggered, this, &LoadController::OpenCaptureFiles);
    openServerLog_->setObjectName(QStringLiteral("MnuOpenServerLog"));
    // Nothing in this class enables this action.
    openServerLog_->setEnabled(false);
    connect(openServerLog_, &QAction::triggered, this, &LoadController::OpenServerLog);
    showDetails_->setObjectName(QStringLiteral("MnuLoadDetails"));
    showDetails_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Turned on only once a load has a summary, in FinishLoad or LoadFromSource.
    showDetails_->setEnabled(false);
    connect(showDetails_, &QAction::triggered, this, &LoadController::ShowLoadDetails);
    cancel_->setObjectName(QStringLiteral("CancelLoad"));
    cancel_->setShortcut(QKeySequence::Cancel);
    cancel_->setEnabled(false);
    connect(cancel_, &QAction::triggered, this, &LoadController::CancelLoad);
    // Added to the window so the Cancel shortcut reaches the action through it.
    window.addAction(cancel_);
    window.setAcceptDrops(true);
    // Drag and drop on the window is handled in eventFilter.
    window.installEventFilter(this);
}

void LoadController::OpenCaptureFiles() {
    if (loading_) return;
    // When no gate is set, the load goes ahead.
    if (mayLoad_ && !mayLoad_()) return;
    // A cancel leaves the loaded captures and everything shown as they are.
    if (const auto chosen = dialogs_.ChooseCaptures(&window_)) {
        LoadCaptures(*chosen);
    }
}

void LoadController::LoadCaptures(const QStringList& paths) {
    // The running load reads its own list; a second one would pull it away.
    if (loading_) return;
    // Sorted before BeginNewLoad, so the document is given the files in the order they will be
    // read.
    const QStringList files = SortedPaths(paths);
    document_.BeginNewLoad(files);
    ReadCaptureList(files);
}

void LoadController::ReadCaptureList(const QStringList& files) {
    // One progress step per file.
    BeginLoading(static_cast<int>(files.size()));
    // This load writes its frames to the packet log, unlike LoadFromSource.
    CaptureLoad load(document_.Workspace(), LocalPath(packetLogPath_));
    qint64 bytesRead = 0;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QString& path = files[index];
        // The label counts from 1 and the bar shows the files already done: the first of 3 files
        // shows "Reading file 1 of 3, 0 bytes read so far" at value 0.
        ShowProgress(static_cast<int>(index), static_cast<int>(files.size()), bytesRead, path);
        document_.TellStatus(path);
        // Lets the status line be drawn, and a Cancel be heard, before the file is read.
        QCoreApplication::processEvents();
        // A cancel stops before this file, so it is neither read nor listed in lastReadFiles_.
        if (cancelRequested_) break;
        // Each file by its content: KISS captures, and exports of other kinds
        // among them, in one load.
        ReadOneFile(load, path, nullptr);
        lastReadFiles_ << path;
        // If the size cannot be read, bytesRead stays as it was and the load goes on; the total
        // only feeds the next progress label.
        std::error_code unknownSize;
        const auto size = std::filesystem::file_size(LocalPath(path), unknownSize);
        if (!unknownSize) bytesRead += static_cast<qint64>(size);
        FinishFile(kChannelAfterCapture);
    }
    // The exports' frames become records once every file has been read,
    // also those read before a Cancel.
    FinishReading(load);
    // An empty list still passed through BeginLoading and FinishReading. It builds no summary, so
    // lastLoad_ keeps the earlier one while the details action, turned off by BeginLoading, stays
    // off.
    if (files.isEmpty()) {
        // Nothing was read into the reset store: show that, not older data.
        FinishFile(document_.SelectedChannel());
        EndLoading();
        emit loadFinished();
        return;
    }
    EndLoading();
    // The summary counts every chosen file, so after a cancel it can tell how many were not
    // reached.
    FinishLoad(load.Report(), static_cast<int>(files.size()));
}

// Follows the capture list's steps for one input that is not a file. It has no packet log path and
// no cancel check, and its summary is never marked cancelled.
bool LoadController::LoadFromSource(const QString& name, const QStringList& inputs,
                                    const std::function<void(CaptureLoad&)>& read) {
    if (loading_) return false;
    if (mayLoad_ && !mayLoad_()) return false;
    document_.BeginNewLoad(inputs);
    document_.TellStatus(name);
    BeginLoading(1);
    ShowProgress(0, 1, 0, name);
    // An empty packet log path, so the frames are not logged a second time.
    CaptureLoad load(document_.Workspace(), {});
    const int recordsBefore = document_.Records().RecordCount();
    read(load);
    load.Finish();
    // Example: with 10 records before and 4 added, the document is told of records 11 to 14; with
    // none added the call is (11, 10).
    document_.NoteRecordsAppended(recordsBefore + 1, document_.Records().RecordCount());
    FinishFile(kChannelAfterCapture);
    EndLoading();
    // The empty path keeps the details text from naming a packet log for this load.
    lastLoad_ = LoadSummary(load.Report(), 1, false, {});
    showDetails_->setEnabled(true);
    if (details_ != nullptr && details_->isVisible()) details_->ShowText(lastLoad_.Details());
    document_.TellSummary(lastLoad_.Short());
    emit loadFinished();
    return true;
}

void LoadController::OpenServerLog() {
    if (loading_) return;
    if (mayLoad_ && !mayLoad_()) return;
    const QString path = dialogs_.ChooseServerLog(&window_);
    // An empty path loads nothing and leaves the document as it is.
    if (path.isEmpty()) return;
    document_.BeginNewLoad({path});
    document_.TellStatus(path);
    BeginLoading(1);
    CaptureLoad load(document_.Workspace(), LocalPath(packetLogPath_));
    // Set after BeginLoading, which resets it to null. The file is read with this reader instead
    // of by its content, and LastReader reports it.
    lastReader_ = FindCaptureReader("server-log");
    ReadOneFile(load, path, lastReader_);
    lastReadFiles_ << path;
    FinishFile(kChannelAfterServerLog);
    EndLoading();
    FinishLoad(load.Report(), 1);
}

void LoadController::CancelLoad() {
    // Outside a load this does nothing; BeginLoading also clears any stale request.
    if (loading_) cancelRequested_ = true;
}

void LoadController::BeginLoading(int fileCount) {
    loading_ = true;
    lastReadFiles_.clear();
    lastReader_ = nullptr;
    cancelRequested_ = false;
    // Open stays off until EndLoading turns it back on; Details comes back only with a new
    // summary.
    for (QAction* command : {openCaptures_, showDetails_}) command->setEnabled(false);
    cancel_->setEnabled(true);
    // Each override cursor pushed here is popped once, in EndLoading.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The progress dialog is made once and reused. Auto close and auto reset are off, so reaching
    // the maximum neither hides nor resets it; EndLoading does both.
    if (progress_ == nullptr) {
        progress_ = new QProgressDialog(&window_);
        progress_->setObjectName(QStringLiteral("LoadProgress"));
        progress_->setWindowTitle(QStringLiteral("Open KISS File"));
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        // The dialog's Cancel button goes to the same slot as the Esc action.
        connect(progress_, &QProgressDialog::canceled, this, &LoadController::CancelLoad);
    }
    // Set again for each load, so a load that ends within the delay shows no window.
    progress_->setMinimumDuration(kProgressDelayMs);
    progress_->setRange(0, fileCount);
    progress_->setValue(0);
}

// Must follow BeginLoading: progress_ exists only once BeginLoading has made it, and the override
// cursor popped here is the one it pushed.
void LoadController::EndLoading() {
    progress_->reset();
    progress_->hide();
    QApplication::restoreOverrideCursor();
    cancel_->setEnabled(false);
    openCaptures_->setEnabled(true);
    loading_ = false;
}

void LoadController::ShowProgress(int fileIndex, int fileCount, qint64 bytesRead, const QString& path) {
    progress_->setLabelText(QStringLiteral("Reading file %1 of %2, %3 bytes read so far:\n%4")
                                .arg(fileIndex + 1)
                                .arg(fileCount)
                                .arg(bytesRead)
                                .arg(QFileInfo(path).fileName()));
    progress_->setValue(fileIndex);
}

void LoadController::ReadOneFile(CaptureLoad& load, const QString& path, const CaptureReader* reader) {
    // Record counts before and after the read tell the document exactly which records this file
    // appended.
    const int recordsBefore = document_.Records().RecordCount();
    load.ReadFile(LocalPath(path), reader);
    document_.NoteRecordsAppended(recordsBefore + 1, document_.Records().RecordCount());
}

void LoadController::FinishReading(CaptureLoad& load) {
    const int recordsBefore = document_.Records().RecordCount();
    load.Finish();
    // If Finish adds no records, nothing is noted and the channel stays as the last file left it.
    if (document_.Records().RecordCount() == recordsBefore) return;
    document_.NoteRecordsAppended(recordsBefore + 1, document_.Records().RecordCount());
    FinishFile(kChannelAfterCapture);
}

void LoadController::FinishFile(int channel) {
    document_.SelectChannel(channel);
    // The position stays where the user stepped to, as far as the store reaches.
    document_.ShowRecord(document_.ShownRecord());
}

void LoadController::FinishLoad(const LoadReport& report, int chosenFiles) {
    // cancelRequested_ is still set here, since only BeginLoading clears it, so a cancelled load
    // is summarised as cancelled.
    lastLoad_ = LoadSummary(report, chosenFiles, cancelRequested_, packetLogPath_);
    showDetails_->setEnabled(true);
    // A details window that is already open gets the new text; a closed one stays closed until the
    // user asks.
    if (details_ != nullptr && details_->isVisible()) details_->ShowText(lastLoad_.Details());
    document_.TellSummary(lastLoad_.Short());
    emit loadFinished();
}

void LoadController::ShowLoadDetails() {
    // Before any load has built a summary, the command does nothing.
    if (lastLoad_.IsEmpty()) return;
    // Created on first use, as a child of the window, and reused for later loads.
    if (details_ == nullptr) details_ = new LoadDetailsDialog(&window_);
    details_->ShowText(lastLoad_.Details());
}

bool LoadController::eventFilter(QObject* watched, QEvent* event) {
    // Only the window's own events are handled; all other events pass through.
    if (watched != &window_) return false;
    if (event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (!loading_ && AllLocalFiles(*enter->mimeData())) enter->acceptProposedAction();
        // Drag enter is consumed either way; leaving it unaccepted makes the window refuse the
        // drop.
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (loading_) {
            // A drop during a load is ignored and consumed, so nothing else handles it.
            drop->ignore();
            return true;
        }
        QStringList paths;
        for (const QUrl& url : drop->mimeData()->urls()) paths << url.toLocalFile();
        // The drop is accepted before the gate is asked, so a gate that refuses ends the drag as
        // accepted but loads nothing.
        drop->acceptProposedAction();
        if (!mayLoad_ || mayLoad_()) LoadCaptures(paths);
        return true;
    }
    return false;
}

}  // namespace pelorin::ui
