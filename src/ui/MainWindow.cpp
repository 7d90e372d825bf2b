/*
 * Builds the program's main window: a fixed twip layout that scrolls inside a window sized to the
 * screen, with a bottom row that stays in view. The constructor's order matters. Widgets come
 * first because the controllers take the grid, tabs, scroll bar and snapshot button. Controllers
 * come next because the menus hold their actions. The signal wiring follows, then settings, then
 * sizing. One TelemetryDocument, a child of the window, is shared by every view and controller.
 * FitToScreen runs again on show, activation, moves and screen changes, because the window frame
 * is only known once the window manager has placed the window.
 */
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "telemetry/Settings.h"
#include "ui/AboutWindow.h"
#include "ui/ArchiveChoice.h"
#include "ui/ArchiveController.h"
#include "ui/ChannelChartFrame.h"
#include "ui/ChannelGrid.h"
#include "ui/ChannelKeys.h"
#include "ui/ChartWindow.h"
#include "ui/DesktopNotifier.h"
#include "ui/DumpPage.h"
#include "ui/ExportController.h"
#include "ui/FittingTextBox.h"
#include "ui/Latin1Text.h"
#include "ui/LimitsController.h"
#include "ui/LinkController.h"
#include "ui/LinkIndicator.h"
#include "ui/LoadController.h"
#include "ui/LocalPath.h"
#include "ui/QtArchiveQuestions.h"
#include "ui/QtChartDialogs.h"
#include "ui/RecordKeys.h"
#include "ui/RecordStepper.h"
#include "ui/RecordTimeLabels.h"
#include "ui/ScreenFit.h"
#include "ui/StatusLine.h"
#include "ui/TelemetryDocument.h"
#include "ui/Twips.h"
#include "ui/UserDialogs.h"
#include "ui/WidgetStyling.h"
#include "ui/WindowMemory.h"

namespace pelorin::ui {
namespace {

// The grey used for the status line's text, set in BuildBottomRow.
const QColor kStatusTextColor(128, 128, 128);
// The fixed layout; its bottom row (snapshot, status line, record stepper)
// stands below the part that scrolls.
constexpr int kLayoutWidthTwips = 10410;
constexpr int kLayoutHeightTwips = 10800;
// This splits the layout in two: the scrolling content is 10320 twips high, and the bottom row
// below it is 10800 minus 10320, that is 480 twips.
constexpr int kBottomRowTopTwips = 10320;

// Box must offer QLineEdit's setters; it is used here with StatusLine and FittingTextBox. The box
// is read-only, frameless, unfocusable and window-grey, so it reads as a label that code can fill.
template <typename Box = QLineEdit>
Box* PlainTextBox(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* box = new Box(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setReadOnly(true);
    box->setFrame(false);
    box->setFocusPolicy(Qt::NoFocus);
    SetPaletteColor(box, QPalette::Base, QColor(kWindowGrey));
    return box;
}

// The frame text and board time labels made by this helper are placed at the x offset
// kBeyondWindowTwips. They hold their text while keeping out of the visible layout.
QLabel* HiddenLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(TwipsRect(kBeyondWindowTwips, 0, 1500, 255));
    return label;
}

}  // namespace

// Chart dialogs and archive questions passed in the options are used without being owned.
// Otherwise a Qt one is created and owned by the own*_ member. Each own*_ member is declared
// before its raw pointer, so .get() already holds the new object when the pointer is initialised.
MainWindow::MainWindow(const MainWindowOptions& options, UserDialogs& dialogs)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      options_(options),
      userFiles_(options.userFiles.value_or(UserFileLocations(options.programFolder, true, {}))),
      dialogs_(dialogs),
      ownChartDialogs_(options.chartDialogs ? nullptr : std::make_unique<QtChartDialogs>()),
      chartDialogs_(options.chartDialogs ? options.chartDialogs : ownChartDialogs_.get()),
      ownArchiveQuestions_(options.archiveQuestions ? nullptr : std::make_unique<QtArchiveQuestions>()),
      archiveQuestions_(options.archiveQuestions ? options.archiveQuestions : ownArchiveQuestions_.get()),
      document_(new TelemetryDocument(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pelorin Telemetry Decoder (N0CALL)"));
    SetPaletteColor(this, QPalette::Window, QColor(kWindowGrey));
    // CreateControllers reads grid_, content_, bottomRow_, tabs_, recordScroll_ and
    // snapshotButton_, so the widgets are built first.
    BuildWidgets();
    CreateControllers();
    // The menus take their actions from the controllers, so they come after CreateControllers.
    BuildMenus();
    ConnectViews();
    ApplySettings();
    FitToScreen();
}

MainWindow::~MainWindow() {
    // Before the document and the dialogs they hold go.
    qDeleteAll(ChartWindows());
    // Its add stops after the file it reads, before the document goes.
    delete archive_;
    // The About window is made without a parent, so no widget deletes it. A QPointer that has gone
    // null gives nullptr here, and deleting that does nothing.
    delete about_.data();
}

// The frame margins come from the difference between the client geometry and the frame geometry.
// ScreenFit::ClientSize gets the content size, the menu bar plus bottom row height, the available
// area, the frame and the scroll-bar extent, and its result becomes the fixed size.
void MainWindow::FitToScreen() {
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) return;
    const QRect available = shownOn->availableGeometry();
    // Known once the window manager framed the window and told it; until
    // then room is left for a title bar.
    QMargins frame = isVisible() ? QMargins(geometry().left() - frameGeometry().left(),
                                            geometry().top() - frameGeometry().top(),
                                            frameGeometry().right() - geometry().right(),
                                            frameGeometry().bottom() - geometry().bottom())
                                 : QMargins();
    // A zero frame means it is not measured yet. The title bar height is then used as the top
    // margin, so the title bar is still counted.
    if (frame.isNull()) frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int chromeHeight = menuBar()->sizeHint().height() + bottomRow_->height();
    setFixedSize(ScreenFit::ClientSize(content_->size(), chromeHeight, available, frame, scrollBar));
    // Before the window is shown there is no position to correct.
    if (!isVisible()) return;
    const QRect framed = geometry().marginsAdded(frame);
    const QPoint framePlace = ScreenFit::KeptOnScreen(framed, available);
    // The client moves by the same offset as the frame. For example, if KeptOnScreen moves the
    // frame 20 px right, pos() moves 20 px right.
    if (framePlace != framed.topLeft()) move(pos() + (framePlace - framed.topLeft()));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // watchingScreen_ makes the screen-change connection only once, on the first show that has a
    // native window.
    if (!watchingScreen_ && windowHandle() != nullptr) {
        watchingScreen_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* now) {
            // A new screen's own availableGeometryChanged is connected too, so a task bar change
            // on that screen refits the window.
            if (now != nullptr) connect(now, &QScreen::availableGeometryChanged, this, &MainWindow::FitToScreen);
            FitToScreen();
        });
        if (screen() != nullptr) connect(screen(), &QScreen::availableGeometryChanged, this, &MainWindow::FitToScreen);
    }
    FitToScreen();
    // The frame is there once the window manager has mapped the window.
    QTimer::singleShot(0, this, &MainWindow::FitToScreen);
}

bool MainWindow::event(QEvent* event) {
    // Activated once the window manager has mapped and framed the window.
    if (event->type() == QEvent::WindowActivate) FitToScreen();
    return QMainWindow::event(event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager framed or moved the window: its frame may now
    // reach beyond the screen.
    if (isVisible()) FitToScreen();
}

// Closing the main window also closes the About window. That window does not quit on close, so it
// would otherwise stay open alone.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!about_.isNull()) about_->close();
    QMainWindow::closeEvent(event);
}

// Forwards to the chart inside the chart frame built in BuildWidgets.
ChannelChart& MainWindow::Chart() const { return chartFrame_->Chart(); }

QString MainWindow::PacketLogPath() const { return userFiles_.PacketLogPath(); }

// The central widget is a column: the scroller takes all the spare height, and the fixed bottom
// row sits beneath it.
void MainWindow::BuildWidgets() {
    // The layout is fixed; on a screen smaller than it, it scrolls inside the window.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("WindowScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    SetPaletteColor(scroller->viewport(), QPalette::Window, QColor(kWindowGrey));
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("WindowContent"));
    // The content ends at the bottom row's top, so the bottom row is never part of what scrolls.
    central->setFixedSize(Px(kLayoutWidthTwips), Px(kBottomRowTopTwips));
    central->setFont(SizedFont(QApplication::font(), 8.25));
    central->setAutoFillBackground(true);
    content_ = central;
    scroller->setWidget(central);
    // The status line and the record stepper stay in view below what scrolls.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("WindowBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroller, 1);
    bottomRow_ = new QWidget(body);
    bottomRow_->setObjectName(QStringLiteral("WindowBottomRow"));
    bottomRow_->setFixedSize(Px(kLayoutWidthTwips), Px(kLayoutHeightTwips - kBottomRowTopTwips));
    // The bottom row takes the content's 8.25-point font, so both parts look alike.
    bottomRow_->setFont(central->font());
    bottomRow_->setAutoFillBackground(true);
    SetPaletteColor(bottomRow_, QPalette::Window, QColor(kWindowGrey));
    // The row's width is fixed, so AlignLeft keeps it at the left edge when the window is wider.
    column->addWidget(bottomRow_, 0, Qt::AlignLeft);
    setCentralWidget(body);
    scroller->verticalScrollBar()->setAccessibleName(QStringLiteral("Window content, up and down"));
    scroller->horizontalScrollBar()->setAccessibleName(QStringLiteral("Window content, left and right"));
    BuildTabs(central);

    timestampLabel_ = new QLabel(central);
    timestampLabel_->setObjectName(QStringLiteral("Label3"));
    timestampLabel_->setGeometry(TwipsRect(5520, 5880, 4815, 375));
    timestampLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timestampLabel_->setFont(SizedFont(QApplication::font(), 8.25, true));

    // The chart frame gets the same document and decimal separator as the grid, so both show one
    // selection.
    chartFrame_ = new ChannelChartFrame(*document_, options_.decimalSeparator, central);
    chartFrame_->setGeometry(TwipsRect(120, 6120, 10215, 4095));
    BuildBottomRow(bottomRow_);
    // ShowFrameText and RecordTimeLabels fill these two labels.
    frameTextLabel_ = HiddenLabel(central, QStringLiteral("Label2"));
    boardTimeLabel_ = HiddenLabel(central, QStringLiteral("Label5"));
}

// The row positions count from the tab control's top, so the height of the tab strip is measured
// first.
void MainWindow::BuildTabs(QWidget* central) {
    tabs_ = new QTabWidget(central);
    tabs_->setObjectName(QStringLiteral("SSTab1"));
    tabs_->setGeometry(TwipsRect(120, 120, 10215, 5655));
    // The rows are placed from the tab control's top; the page starts below the tabs.
    QTabBar probe;
    probe.setFont(tabs_->font());
    probe.addTab(QStringLiteral("Telemetry"));
    const int pageTopTwips = (probe.sizeHint().height() + 1) * kTwipsPerPixel;
    // The grid is made without a parent; addTab reparents it into the tab widget.
    grid_ = new ChannelGrid(pageTopTwips, *document_, options_.decimalSeparator, nullptr);
    tabs_->addTab(grid_, QStringLiteral("Telemetry"));
    dumpPage_ = new DumpPage(*document_, pageTopTwips);
    tabs_->addTab(dumpPage_, QStringLiteral("Dump"));
    // The telemetry page is shown first.
    tabs_->setCurrentIndex(0);
}

// The positions count from the row's own top, which is why the y values are 0.
void MainWindow::BuildBottomRow(QWidget* row) {
    snapshotButton_ = new QPushButton(QStringLiteral("S"), row);
    snapshotButton_->setObjectName(QStringLiteral("Command1"));
    snapshotButton_->setGeometry(TwipsRect(120, 0, 495, 315));
    snapshotButton_->setToolTip(QStringLiteral("Snapshot: saves a picture of the window as BMP and PNG"));
    snapshotButton_->setAccessibleName(QStringLiteral("Snapshot"));
    snapshotButton_->setAccessibleDescription(snapshotButton_->toolTip());
    // Grey text on the window-grey base keeps the status line quiet.
    statusLine_ = PlainTextBox<StatusLine>(row, QStringLiteral("Text4"), TwipsRect(840, 0, 6015, 285));
    SetPaletteColor(statusLine_, QPalette::Text, kStatusTextColor);
    // In the gap between the status line and the counter.
    linkIndicator_ = new LinkIndicator(row);
    linkIndicator_->setGeometry(TwipsRect(6900, 0, 1000, 285));
    // FittingTextBox is kept through a QLineEdit pointer, because the record stepper and
    // RecordKeys work on it that way.
    recordCounter_ = PlainTextBox<FittingTextBox>(row, QStringLiteral("Text2"), TwipsRect(7920, 0, 975, 285));
    recordCounter_->setAlignment(Qt::AlignRight);
    recordScroll_ = new QScrollBar(Qt::Horizontal, row);
    recordScroll_->setObjectName(QStringLiteral("HScroll1"));
    recordScroll_->setGeometry(TwipsRect(9000, 0, 1335, 375));
    // A keyboard user steps records with the arrow keys wherever the focus is.
    recordScroll_->setFocusPolicy(Qt::NoFocus);
}

// memory_ must exist before the link controller, the archive choice and the archive controller,
// which all take it. The archive controller also needs the load, link and choice objects made
// above it.
void MainWindow::CreateControllers() {
    loads_ = new LoadController(*document_, dialogs_, PacketLogPath(), *this);
    const ExportSources sources{grid_, {content_, bottomRow_}, {&chartFrame_->BarsSwitch(), snapshotButton_},
                                options_.decimalSeparator};
    exports_ = new ExportController(*document_, dialogs_, sources, *this);
    memory_ = std::make_unique<WindowMemory>(options_.settingsFile, options_.recordingsFolder);
    links_ = new LinkController(*document_, dialogs_, *memory_, PacketLogPath(), *this);
    loads_->SetLoadGate([this] { return links_->MayLoadFiles(); });
    archiveChoice_ = new ArchiveChoice(*document_, *memory_, *archiveQuestions_, *this, this);
    archive_ = new ArchiveController(*document_, *loads_, *links_, *archiveChoice_, *memory_, this);
    recordKeys_ = new RecordKeys(*document_, dialogs_, *tabs_, *recordScroll_, *this);
    // The limits path is asked for each time it is needed, so it stays current.
    limits_ = new LimitsController(*document_, [this] { return userFiles_.LimitsPath(); }, options_.decimalSeparator,
                                   *this);
#ifdef PELORIN_WITH_DBUS
    limits_->SetNotifier(&NotifyDesktop);
#else
    limits_->NotifyAction()->setEnabled(false);
#endif
    // ChannelKeys is not kept in a member; nothing here refers to it again.
    new ChannelKeys(*document_, *this);
}

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    file->addAction(loads_->OpenCapturesAction());
    file->addAction(loads_->OpenServerLogAction());
    file->addAction(loads_->LoadDetailsAction());
    file->addAction(recordKeys_->GoToRecordAction());
    file->addSeparator();
    file->addAction(links_->ConnectAction());
    file->addAction(links_->DisconnectAction());
    file->addSeparator();
    QAction* logFolder = file->addAction(QStringLiteral("Open &Packet Log Folder"), this, &MainWindow::OpenPacketLogFolder);
    logFolder->setObjectName(QStringLiteral("MenuFilePacketLogFolder"));
    logFolder->setToolTip(PacketLogPath());
    file->setToolTipsVisible(true);
    file->addSeparator();
    // Closing all windows first lets their close handlers run, such as closeEvent closing the
    // About window, before the event loop ends.
    QAction* exit = file->addAction(QStringLiteral("E&xit"), this, [] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    exit->setObjectName(QStringLiteral("MenuFileExit"));

    QMenu* exports = menuBar()->addMenu(QStringLiteral("&TLM File"));
    // This object name belongs to the export menu, whatever its title says.
    exports->setObjectName(QStringLiteral("MnuSettings"));
    exports->addAction(exports_->WriteCsvAction());
    exports->addAction(exports_->WriteTlmAction());
    exports->addAction(exports_->WriteTableAction());

    QMenu* chart = menuBar()->addMenu(QStringLiteral("&Chart"));
    chart->setObjectName(QStringLiteral("MnuChart"));
    QAction* openChart = chart->addAction(QStringLiteral("&Open Chart Window"), this, &MainWindow::OpenChartWindow);
    openChart->setObjectName(QStringLiteral("MenuChartOpen"));
    openChart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    chart->addSeparator();
    chart->addAction(limits_->LimitsAction());
    chart->addAction(limits_->OutOfLimitsAction());
    chart->addAction(limits_->NotifyAction());

    QMenu* archive = menuBar()->addMenu(QStringLiteral("&Archive"));
    archive->setObjectName(QStringLiteral("MnuArchive"));
    archive->addAction(archive_->PassesAction());
    archive->addSeparator();
    archive->addAction(archive_->AddLoadAction());
    archive->addAction(archive_->KeepEveryLoadAction());
    archive->addAction(archive_->KeepEveryLivePassAction());
    archive->addAction(archive_->KeepOtherStationsAction());
    archive->addSeparator();
    archive->addAction(archiveChoice_->OpenTeamArchiveAction());
    archive->addAction(archiveChoice_->UseLocalArchiveAction());

    QAction* info = menuBar()->addAction(QStringLiteral("&Info"), this, &MainWindow::ShowAbout);
    info->setObjectName(QStringLiteral("MnuInfo"));
}

// RecordStepper and RecordTimeLabels are created without being kept; they tie the counter, scroll
// bar and time labels to the document.
void MainWindow::ConnectViews() {
    new RecordStepper(*document_, *recordCounter_, *recordScroll_);
    new RecordTimeLabels(*document_, *timestampLabel_, *boardTimeLabel_);
    connect(grid_, &ChannelGrid::channelClicked, document_, &TelemetryDocument::SelectChannel);
    connect(chartFrame_, &ChannelChartFrame::recordClicked, document_, &TelemetryDocument::ShowRecord);
    connect(chartFrame_, &ChannelChartFrame::chartDoubleClicked, this, &MainWindow::OpenChartWindow);
    connect(snapshotButton_, &QPushButton::clicked, exports_, &ExportController::TakeSnapshot);
    connect(tabs_, &QTabWidget::currentChanged, dumpPage_, &DumpPage::ShowWhenVisible);
    connect(loads_, &LoadController::loadFinished, dumpPage_, &DumpPage::ContentChanged);
    // Slots on one signal run in the order they were connected. So when a load finishes,
    // ShowWholeLoadStory at 445 runs after AddToLoadSummary, and its tooltip replaces the one
    // ShowStatus set.
    connect(loads_, &LoadController::loadFinished, this, &MainWindow::ShowFrameText);
    connect(loads_, &LoadController::loadFinished, limits_, &LimitsController::AddToLoadSummary);
    connect(loads_, &LoadController::loadFinished, this, &MainWindow::ShowWholeLoadStory);
    connect(document_, &TelemetryDocument::statusChanged, this, &MainWindow::ShowStatus);
    connect(links_, &LinkController::linkStateChanged, linkIndicator_, &LinkIndicator::ShowState);
    connect(links_, &LinkController::countsChanged, linkIndicator_, &LinkIndicator::ShowCounts);
    // After the link's last word in the status line, the indicator tells of no link.
    connect(links_->DisconnectAction(), &QAction::triggered, linkIndicator_, &LinkIndicator::Clear);
    connect(loads_, &LoadController::loadFinished, linkIndicator_, &LinkIndicator::Clear);
}

void MainWindow::ApplySettings() {
    // The defaults are the snapshot folder with a trailing slash as the image path, and the
    // snapshot button shown.
    const Settings defaults{LocalPath(userFiles_.SnapshotFolder()) + "/", true};
    FileResult problem;
    const Settings settings =
        LoadSettings(LocalPath(userFiles_.ConfIniPath()), defaults, &problem);
    document_->Workspace().Shared.ImagePath = settings.imagePath;
    snapshotButton_->setVisible(settings.showSnapshotButton);
    // Told without a message box: the program works on with the defaults.
    if (!problem.Ok()) {
        // The problem text is in local 8-bit encoding, so it is decoded with fromLocal8Bit.
        document_->TellSummary(QString::fromLocal8Bit(problem.Text().c_str()) + QStringLiteral("; defaults used"));
    }
    // The limits are reloaded even when conf.ini failed.
    const bool limitsFine = limits_->Reload();
    // The starting hint shows only when nothing failed, so it never hides a settings or limits
    // problem.
    if (problem.Ok() && limitsFine) {
        // A first start shows an empty table: how to begin. A load replaces it.
        document_->TellSummary(QStringLiteral("Open a KISS capture with File / Open KISS File (Ctrl+O)"));
    }
}

// The second argument is ignored here.
void MainWindow::ShowStatus(const QString& text, bool /*fromBeginning*/) {
    // Shortened in its middle, a text shows its start and its end alike.
    statusLine_->ShowText(text);
    // The line is narrow: the whole text is a hover away.
    statusLine_->setToolTip(text);
}

void MainWindow::ShowWholeLoadStory() {
    // With no last load, the tooltip stays the status text set by ShowStatus.
    if (loads_->LastLoad().IsEmpty()) return;
    statusLine_->setToolTip(loads_->LastLoad().Whole() +
                            QStringLiteral("\n\nFile > Load Details (Ctrl+L) tells it file by file."));
}

void MainWindow::OpenPacketLogFolder() {
    // The folder is the directory part of the packet log file's absolute path.
    const QString folder = QFileInfo(PacketLogPath()).absolutePath();
    if (dialogs_.OpenFolder(folder)) return;
    // Without a file manager, the user goes there by hand.
    document_->TellSummary(QStringLiteral("The packet log folder is %1 (no file manager to open it)").arg(folder));
    dialogs_.ShowError(this, QStringLiteral("Open Packet Log Folder"),
                       QStringLiteral("No file manager could open the packet log folder. It is:\n%1").arg(folder));
}

// The frame text is raw bytes, so it goes through Latin1 before display.
void MainWindow::ShowFrameText() { frameTextLabel_->setText(Latin1(document_->Workspace().Shared.FrameText)); }

// Each call makes a new window. The archive finder asks the archive choice for the current archive
// each time, so a chart follows later archive changes.
ChartWindow* MainWindow::OpenChartWindow() {
    // A child of this window, so it goes with it; a window of its own on the screen.
    auto* window = new ChartWindow(*document_, *chartDialogs_, options_.decimalSeparator,
                                   {static_cast<std::size_t>(document_->SelectedChannel())}, this);
    window->SetArchiveFinder([this](QString& error) { return archiveChoice_->Current(error); });
    connect(archiveChoice_, &ArchiveChoice::archiveChanged, window, &ChartWindow::ArchiveChanged);
    connect(window, &ChartWindow::archivedRecordClicked, this, [this, window](qint64 recordTimeMs) {
        const bool opened = archive_->OpenPassAt(recordTimeMs);
        // The chart may cover this window: it comes to the front, and the chart says where the pass went.
        window->statusBar()->showMessage((opened ? QStringLiteral("Opened in the main window: ") : QString()) +
                                         statusLine_->WholeText());
        // Only a pass that opened brings the main window forward.
        if (!opened) return;
        raise();
        activateWindow();
    });
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QList<ChartWindow*> MainWindow::ChartWindows() const {
    // Only direct children are returned; chart windows nested deeper are not counted.
    return findChildren<ChartWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

void MainWindow::ShowAbout() {
    // The window is made once, with no parent, and reused until it is deleted; the QPointer then
    // turns null and the next call makes a new one.
    if (about_.isNull()) {
        about_ = new AboutWindow(PacketLogPath());
        // The About window must not keep the program running on its own.
        about_->setAttribute(Qt::WA_QuitOnClose, false);
    }
    // Brought back also from the task bar.
    about_->showNormal();
    about_->raise();
    about_->activateWindow();
}

}  // namespace pelorin::ui
