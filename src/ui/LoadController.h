#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "capture/CaptureLoad.h"
#include "ui/LoadSummary.h"

class QAction;
class QProgressDialog;
class QWidget;

namespace pelorin::ui {

class LoadDetailsDialog;
class TelemetryDocument;
class UserDialogs;

// The commands that read files into the document: "Open KISS File", "Open
// Serverlog", captures dropped on the window and those named on the
// command line. After each file the document shows the channel chosen for
// its kind and the record at the scroll position; the status line shows the
// file being read, then a short summary of what the load gave, whose whole
// story "Load Details" tells. While a load runs, another is refused; Esc or
// the progress window's Cancel stops it after the file being read.
class LoadController : public QObject {
    Q_OBJECT

public:
    // Dialogs open over `window`, and files dropped on it are loaded.
    LoadController(TelemetryDocument& document, UserDialogs& dialogs, QString packetLogPath, QWidget& window);

    QAction* OpenCapturesAction() const { return openCaptures_; }
    // Disabled, as the program has always had it.
    QAction* OpenServerLogAction() const { return openServerLog_; }
    QAction* LoadDetailsAction() const { return showDetails_; }
    bool IsLoading() const { return loading_; }
    const LoadSummary& LastLoad() const { return lastLoad_; }
    // The files the last load read, in reading order (none after a Cancel
    // before the first), and the reader it read them with (null: each by its
    // content), for adding them to the archive.
    const QStringList& LastReadFiles() const { return lastReadFiles_; }
    const CaptureReader* LastReader() const { return lastReader_; }
    // Asked before a load the user starts; false loads nothing.
    void SetLoadGate(std::function<bool()> mayLoad) { mayLoad_ = std::move(mayLoad); }

public slots:
    // Reads the captures, sorted, as if they had been chosen in the dialog;
    // refused while a load runs.
    void LoadCaptures(const QStringList& paths);
    // Reads an input that is no file (archived passes) as a load of its own,
    // named `name`, which exports are named after: `read` hands its frames to
    // the load. `inputs` are files no output may overwrite. Nothing goes to
    // the packet log: the frames were logged when they came. Refused (false)
    // while a load runs, or where the user keeps a live pass.
    bool LoadFromSource(const QString& name, const QStringList& inputs, const std::function<void(CaptureLoad&)>& read);
    // Stops the running load once the file being read is done.
    void CancelLoad();

signals:
    // The load has ended: its dump and the last frame's text are complete.
    void loadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // Asks for files, then reads them; a cancel changes nothing.
    void OpenCaptureFiles();
    void OpenServerLog();
    void ShowLoadDetails();

private:
    void ReadCaptureList(const QStringList& files);
    // The commands that start a load are off, the pointer busy, a progress
    // window ready to show when the load lasts.
    void BeginLoading(int fileCount);
    void EndLoading();
    void ShowProgress(int fileIndex, int fileCount, qint64 bytesRead, const QString& path);
    // A null reader reads the file by its content.
    void ReadOneFile(CaptureLoad& load, const QString& path, const CaptureReader* reader);
    void FinishReading(CaptureLoad& load);
    void FinishFile(int channel);
    void FinishLoad(const LoadReport& report, int chosenFiles);

    TelemetryDocument& document_;
    UserDialogs& dialogs_;
    QString packetLogPath_;
    QWidget& window_;
    QAction* openCaptures_ = nullptr;
    QAction* openServerLog_ = nullptr;
    QAction* showDetails_ = nullptr;
    QAction* cancel_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    LoadDetailsDialog* details_ = nullptr;
    bool loading_ = false;
    bool cancelRequested_ = false;
    LoadSummary lastLoad_;
    QStringList lastReadFiles_;
    const CaptureReader* lastReader_ = nullptr;
    std::function<bool()> mayLoad_;
};

}  // namespace pelorin::ui
