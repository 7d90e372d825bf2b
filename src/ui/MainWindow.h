#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "ui/UserFileLocations.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace pelorin::ui {

class AboutWindow;
class ArchiveChoice;
class ArchiveController;
class ArchiveQuestions;
class ChannelChart;
class ChannelChartFrame;
class ChannelGrid;
class ChartDialogs;
class ChartWindow;
class DumpPage;
class ExportController;
class LinkController;
class LimitsController;
class LinkIndicator;
class LoadController;
class RecordKeys;
class StatusLine;
class TelemetryDocument;
class UserDialogs;
class WindowMemory;

struct MainWindowOptions {
    // Where conf.ini and packet.txt live: the program's own folder.
    QString programFolder;
    char decimalSeparator = '.';
    // The user's settings file for what the window remembers (never
    // conf.ini); empty: remembered for this run only.
    QString settingsFile;
    // Where live passes are recorded until the user chooses a folder.
    QString recordingsFolder;
    // Where packet.txt, conf.ini and snapshots are; nothing: all in the
    // program's folder.
    std::optional<UserFileLocations> userFiles;
    // The chart windows' questions; nullptr: Qt's dialogs.
    ChartDialogs* chartDialogs = nullptr;
    // The questions of choosing a team archive; nullptr: Qt's dialogs.
    ArchiveQuestions* archiveQuestions = nullptr;
};

// The program's window: lays out the channel table, the dump, the chart and
// the record stepper, which show the document, and puts the load and export
// commands into its menus.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(const MainWindowOptions& options, UserDialogs& dialogs);
    ~MainWindow() override;

    TelemetryDocument& Document() const { return *document_; }
    LoadController& Loads() const { return *loads_; }
    LinkController& Links() const { return *links_; }
    ArchiveController& Archive() const { return *archive_; }
    ArchiveChoice& ArchiveInUse() const { return *archiveChoice_; }
    LimitsController& Limits() const { return *limits_; }
    ChannelChart& Chart() const;
    QString PacketLogPath() const;
    // The chart windows open now, oldest first.
    QList<ChartWindow*> ChartWindows() const;

public slots:
    // A new chart window charting the selected channel.
    ChartWindow* OpenChartWindow();

private slots:
    void ShowStatus(const QString& text, bool fromBeginning);
    void ShowFrameText();
    void ShowAbout();
    void OpenPacketLogFolder();
    // The load's whole story as the status line's tooltip.
    void ShowWholeLoadStory();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildWidgets();
    void BuildTabs(QWidget* central);
    void BuildBottomRow(QWidget* row);
    void CreateControllers();
    void BuildMenus();
    void ConnectViews();
    void ApplySettings();
    // As large as the layout, or as the screen's available area with the
    // frame, scrolling the rest; the title bar and menu never off-screen.
    void FitToScreen();

    MainWindowOptions options_;
    UserFileLocations userFiles_;
    UserDialogs& dialogs_;
    std::unique_ptr<ChartDialogs> ownChartDialogs_;
    ChartDialogs* chartDialogs_ = nullptr;
    std::unique_ptr<ArchiveQuestions> ownArchiveQuestions_;
    ArchiveQuestions* archiveQuestions_ = nullptr;
    TelemetryDocument* document_ = nullptr;
    LoadController* loads_ = nullptr;
    ExportController* exports_ = nullptr;
    RecordKeys* recordKeys_ = nullptr;
    std::unique_ptr<WindowMemory> memory_;
    LinkController* links_ = nullptr;
    ArchiveChoice* archiveChoice_ = nullptr;
    ArchiveController* archive_ = nullptr;
    LimitsController* limits_ = nullptr;
    LinkIndicator* linkIndicator_ = nullptr;

    // What scrolls on a small screen, and the row below it that never does.
    QWidget* content_ = nullptr;
    QWidget* bottomRow_ = nullptr;
    bool watchingScreen_ = false;
    QTabWidget* tabs_ = nullptr;
    ChannelGrid* grid_ = nullptr;
    DumpPage* dumpPage_ = nullptr;
    QLabel* timestampLabel_ = nullptr;
    QLabel* frameTextLabel_ = nullptr;
    QLabel* boardTimeLabel_ = nullptr;
    ChannelChartFrame* chartFrame_ = nullptr;
    QPushButton* snapshotButton_ = nullptr;
    StatusLine* statusLine_ = nullptr;
    QLineEdit* recordCounter_ = nullptr;
    QScrollBar* recordScroll_ = nullptr;
    QPointer<AboutWindow> about_;
};

}  // namespace pelorin::ui
