#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "capture/CaptureLoad.h"

class QAction;
class QWidget;

namespace pelorin::ui {

class TelemetryDocument;
class UserDialogs;

// The commands that read files into the document: "Open KISS File", "Open
// Serverlog", captures dropped on the window and those named on the
// command line. After each file the document shows the channel chosen for
// its kind and the record at the scroll position; the status line shows the
// file being read, then what the load gave.
class LoadController : public QObject {
    Q_OBJECT

public:
    // Dialogs open over `window`, and files dropped on it are loaded.
    LoadController(TelemetryDocument& document, UserDialogs& dialogs, QString packetLogPath, QWidget& window);

    QAction* OpenCapturesAction() const { return openCaptures_; }
    // Disabled, as the program has always had it.
    QAction* OpenServerLogAction() const { return openServerLog_; }
    // Asked before the user's command replaces the records (a live pass); a
    // false answer keeps them and nothing is asked or read.
    void SetLoadGate(std::function<bool()> mayLoad) { mayLoad_ = std::move(mayLoad); }

public slots:
    // Reads the captures, sorted, as if they had been chosen in the dialog.
    void LoadCaptures(const QStringList& paths);

signals:
    // The load has ended: its dump and the last frame's text are complete.
    void loadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // Asks for files, then reads them; a cancel changes nothing.
    void OpenCaptureFiles();
    void OpenServerLog();

private:
    void ReadCaptureList();
    // A null reader reads the file by its content.
    void ReadWithBusyPointer(CaptureLoad& load, const QString& path, const CaptureReader* reader);
    void FinishFile(int channel);
    void FinishLoad(const LoadReport& report);

    TelemetryDocument& document_;
    UserDialogs& dialogs_;
    QString packetLogPath_;
    QWidget& window_;
    QAction* openCaptures_ = nullptr;
    QAction* openServerLog_ = nullptr;
    std::function<bool()> mayLoad_;
};

}  // namespace pelorin::ui
