#include "ui/LoadController.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "capture/CaptureOrder.h"
#include "capture/CaptureReaders.h"
#include "ui/LocalPath.h"
#include "ui/TelemetryDocument.h"
#include "ui/UserDialogs.h"

namespace pelorin::ui {
namespace {

constexpr int kChannelAfterCapture = 6;
constexpr int kChannelAfterServerLog = 19;

QStringList SortedPaths(const QStringList& paths) {
    std::vector<std::string> local;
    for (const QString& path : paths) local.push_back(LocalPath(path));
    QStringList sorted;
    for (const std::string& path : SortCapturePaths(std::move(local))) sorted << FromLocalPath(path);
    return sorted;
}

bool AllLocalFiles(const QMimeData& data) {
    if (!data.hasUrls()) return false;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) return false;
    }
    return true;
}

}  // namespace

LoadController::LoadController(TelemetryDocument& document, UserDialogs& dialogs, QString packetLogPath,
                               QWidget& window)
    : QObject(&window),
      document_(document),
      dialogs_(dialogs),
      packetLogPath_(std::move(packetLogPath)),
      window_(window),
      openCaptures_(new QAction(QStringLiteral("Open KISS File"), this)),
      openServerLog_(new QAction(QStringLiteral("Open Serverlog"), this)) {
    openCaptures_->setObjectName(QStringLiteral("MenuFileOpen"));
    connect(openCaptures_, &QAction::triggered, this, &LoadController::OpenCaptureFiles);
    openServerLog_->setObjectName(QStringLiteral("MnuOpenServerLog"));
    openServerLog_->setEnabled(false);
    connect(openServerLog_, &QAction::triggered, this, &LoadController::OpenServerLog);
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

void LoadController::OpenCaptureFiles() {
    if (mayLoad_ && !mayLoad_()) return;
    // A cancel leaves the loaded captures and everything shown as they are.
    if (const auto chosen = dialogs_.ChooseCaptures(&window_)) {
        LoadCaptures(*chosen);
    }
}

void LoadController::LoadCaptures(const QStringList& paths) {
    document_.BeginNewLoad(SortedPaths(paths));
    ReadCaptureList();
}

void LoadController::ReadCaptureList() {
    CaptureLoad load(document_.Workspace(), LocalPath(packetLogPath_));
    for (const QString& path : document_.LoadedFiles()) {
        document_.TellStatus(path);
        // Lets the status line be drawn before the file is read.
        QCoreApplication::processEvents();
        // Each file by its content: KISS captures, and exports of other kinds
        // among them, in one load.
        ReadWithBusyPointer(load, path, nullptr);
        FinishFile(kChannelAfterCapture);
    }
    if (document_.LoadedFiles().isEmpty()) {
        // Nothing was read into the reset store: show that, not older data.
        FinishFile(document_.SelectedChannel());
        emit loadFinished();
        return;
    }
    FinishLoad(load.Report());
}

void LoadController::OpenServerLog() {
    if (mayLoad_ && !mayLoad_()) return;
    const QString path = dialogs_.ChooseServerLog(&window_);
    if (path.isEmpty()) return;
    document_.BeginNewLoad({path});
    document_.TellStatus(path);
    CaptureLoad load(document_.Workspace(), LocalPath(packetLogPath_));
    ReadWithBusyPointer(load, path, FindCaptureReader("server-log"));
    FinishFile(kChannelAfterServerLog);
    FinishLoad(load.Report());
}

void LoadController::ReadWithBusyPointer(CaptureLoad& load, const QString& path, const CaptureReader* reader) {
    const int recordsBefore = document_.Records().RecordCount();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    load.ReadFile(LocalPath(path), reader);
    QApplication::restoreOverrideCursor();
    document_.NoteRecordsAppended(recordsBefore + 1, document_.Records().RecordCount());
}

void LoadController::FinishFile(int channel) {
    document_.SelectChannel(channel);
    // The position stays where the user stepped to, as far as the store reaches.
    document_.ShowRecord(document_.ShownRecord());
}

void LoadController::FinishLoad(const LoadReport& report) {
    document_.TellSummary(QString::fromStdString(report.StatusText()));
    emit loadFinished();
}

bool LoadController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    if (event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (AllLocalFiles(*enter->mimeData())) enter->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList paths;
        for (const QUrl& url : drop->mimeData()->urls()) paths << url.toLocalFile();
        drop->acceptProposedAction();
        if (!mayLoad_ || mayLoad_()) LoadCaptures(paths);
        return true;
    }
    return false;
}

}  // namespace pelorin::ui
