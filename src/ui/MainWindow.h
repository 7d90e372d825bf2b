#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/OutputConflict.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace pelorin::ui {

class AboutWindow;
class UserDialogs;
class ChannelChart;
class ChannelChartFrame;
class ChannelGrid;
class LoadController;
class TelemetryDocument;

struct MainWindowOptions {
    // Where conf.ini and packet.txt live: the program's own folder.
    QString programFolder;
    char decimalSeparator = '.';
};

// The program's window: the channel table, the chart, the dump, and the
// commands that load captures into the core and show what it decoded.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(const MainWindowOptions& options, UserDialogs& dialogs);
    ~MainWindow() override;

    TelemetryDocument& Document() const { return *document_; }
    ChannelChart& Chart() const;
    LoadController& Loads() const { return *loads_; }
    QString PacketLogPath() const;

public slots:
    void ShowAbout();
    // "Write CSV File": every record of the store next to the capture.
    void WriteCsvFile();
    // "Write TLM File": the value boxes' texts as they stand.
    void WriteTlmFile();
    // The "S" button: a picture of the window as BMP and PNG.
    void TakeSnapshot();

private:
    void BuildMenus();
    void BuildWidgets();
    QWidget* BuildChartFrame(QWidget* parent);
    void ConnectViews();
    void ApplySettings();
    void ForgetShownRecord();
    void ShowLoadDetails();
    void ShowStatus(const QString& text, bool fromBeginning);
    void ShowRecordTimes(int position);
    void ShowDumpWhenVisible();
    void WriteExport(const char* extension, const std::string& bytes);
    // The first output that is one of the loaded files, by identity, not name.
    std::optional<OutputConflict> ConflictWithLoadedFiles(const std::vector<std::string>& outputs) const;
    void ReportFailure(const QString& status, const QString& message);

    MainWindowOptions options_;
    UserDialogs& dialogs_;
    TelemetryDocument* document_ = nullptr;
    LoadController* loads_ = nullptr;
    bool dumpChanged_ = false;

    QTabWidget* tabs_ = nullptr;
    ChannelGrid* grid_ = nullptr;
    QPlainTextEdit* dump_ = nullptr;
    QLabel* timestampLabel_ = nullptr;
    QLabel* frameTextLabel_ = nullptr;
    QLabel* boardTimeLabel_ = nullptr;
    ChannelChartFrame* chartFrame_ = nullptr;
    QPushButton* snapshotButton_ = nullptr;
    QLineEdit* statusLine_ = nullptr;
    QLineEdit* recordCounter_ = nullptr;
    QScrollBar* recordScroll_ = nullptr;
    QPointer<AboutWindow> about_;
};

}  // namespace pelorin::ui
