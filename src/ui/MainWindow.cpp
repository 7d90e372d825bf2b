#include "ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include "capture/CaptureOrder.h"
#include "output/CsvWriter.h"
#include "output/ExportPath.h"
#include "output/OutputConflict.h"
#include "output/SnapshotPath.h"
#include "output/TextFile.h"
#include "output/TlmReport.h"
#include "telemetry/DisplayText.h"
#include "telemetry/Settings.h"
#include "telemetry/TextHelpers.h"
#include "ui/AboutWindow.h"
#include "ui/UserDialogs.h"
#include "ui/ChannelChart.h"
#include "ui/ChannelChartFrame.h"
#include "ui/ChannelGrid.h"
#include "ui/Latin1Text.h"
#include "ui/RecordStepper.h"
#include "ui/SnapshotWriter.h"
#include "ui/TelemetryDocument.h"
#include "ui/Twips.h"
#include "ui/WidgetStyling.h"

namespace pelorin::ui {
namespace {

constexpr int kChannelAfterCapture = 6;
constexpr int kChannelAfterServerLog = 19;
constexpr int kDumpTab = 1;
const QColor kWindowColor(240, 240, 240);
const QColor kStatusTextColor(128, 128, 128);
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QLineEdit* PlainTextBox(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setReadOnly(true);
    box->setFrame(false);
    box->setFocusPolicy(Qt::NoFocus);
    SetPaletteColor(box, QPalette::Base, kWindowColor);
    return box;
}

QLabel* HiddenLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(TwipsRect(kBeyondWindowTwips, 0, 1500, 255));
    return label;
}

QStringList SortedPaths(const QStringList& paths) {
    std::vector<std::string> local;
    for (const QString& path : paths) local.push_back(LocalPath(path));
    QStringList sorted;
    for (const std::string& path : SortCapturePaths(std::move(local))) sorted << QFile::decodeName(path.c_str());
    return sorted;
}

}  // namespace

MainWindow::MainWindow(const MainWindowOptions& options, UserDialogs& dialogs)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      options_(options),
      dialogs_(dialogs),
      document_(new TelemetryDocument(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pelorin Telemetry Decoder (N0CALL)"));
    setAcceptDrops(true);
    SetPaletteColor(this, QPalette::Window, kWindowColor);
    BuildMenus();
    BuildWidgets();
    ConnectViews();
    ApplySettings();
    setFixedSize(Px(10410), Px(10800) + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() = default;

ChannelChart& MainWindow::Chart() const { return chartFrame_->Chart(); }

QString MainWindow::PacketLogPath() const { return options_.programFolder + QStringLiteral("/packet.txt"); }

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    QAction* open = file->addAction(QStringLiteral("Open KISS File"), this, &MainWindow::OpenCaptureFiles);
    open->setObjectName(QStringLiteral("MenuFileOpen"));
    QAction* serverLog = file->addAction(QStringLiteral("Open Serverlog"), this, &MainWindow::OpenServerLog);
    serverLog->setObjectName(QStringLiteral("MnuOpenServerLog"));
    serverLog->setEnabled(false);
    QAction* exit = file->addAction(QStringLiteral("Exit"), this, [] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    exit->setObjectName(QStringLiteral("MenuFileExit"));

    QMenu* exports = menuBar()->addMenu(QStringLiteral("TLM File"));
    exports->setObjectName(QStringLiteral("MnuSettings"));
    exports->addAction(QStringLiteral("Write CSV File"), this, &MainWindow::WriteCsvFile)
        ->setObjectName(QStringLiteral("WriteCSVFile"));
    exports->addAction(QStringLiteral("Write TLM File"), this, &MainWindow::WriteTlmFile)
        ->setObjectName(QStringLiteral("WriteTLMFile"));

    QAction* info = menuBar()->addAction(QStringLiteral("Info"), this, &MainWindow::ShowAbout);
    info->setObjectName(QStringLiteral("MnuInfo"));
}

void MainWindow::BuildWidgets() {
    auto* central = new QWidget(this);
    central->setFont(SizedFont(QApplication::font(), 8.25));
    central->setAutoFillBackground(true);
    setCentralWidget(central);

    tabs_ = new QTabWidget(central);
    tabs_->setObjectName(QStringLiteral("SSTab1"));
    tabs_->setGeometry(TwipsRect(120, 120, 10215, 5655));
    // The rows are placed from the tab control's top; the page starts below the tabs.
    QTabBar probe;
    probe.setFont(tabs_->font());
    probe.addTab(QStringLiteral("Telemetry"));
    const int pageTopTwips = (probe.sizeHint().height() + 1) * kTwipsPerPixel;
    grid_ = new ChannelGrid(pageTopTwips, *document_, options_.decimalSeparator, nullptr);
    tabs_->addTab(grid_, QStringLiteral("Telemetry"));
    auto* dumpPage = new QWidget;
    dump_ = new QPlainTextEdit(dumpPage);
    dump_->setObjectName(QStringLiteral("Text3"));
    dump_->setGeometry(TwipsRect(120, 480 - pageTopTwips, 9975, 5055));
    dump_->setReadOnly(true);
    dump_->setLineWrapMode(QPlainTextEdit::NoWrap);
    dump_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dump_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dump_->setFont(SizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 8.25));
    tabs_->addTab(dumpPage, QStringLiteral("Dump"));
    tabs_->setCurrentIndex(0);
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::ShowDumpWhenVisible);

    timestampLabel_ = new QLabel(central);
    timestampLabel_->setObjectName(QStringLiteral("Label3"));
    timestampLabel_->setGeometry(TwipsRect(5520, 5880, 4815, 375));
    timestampLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timestampLabel_->setFont(SizedFont(QApplication::font(), 8.25, true));

    BuildChartFrame(central);

    snapshotButton_ = new QPushButton(QStringLiteral("S"), central);
    snapshotButton_->setObjectName(QStringLiteral("Command1"));
    snapshotButton_->setGeometry(TwipsRect(120, 10320, 495, 315));
    connect(snapshotButton_, &QPushButton::clicked, this, &MainWindow::TakeSnapshot);

    statusLine_ = PlainTextBox(central, QStringLiteral("Text4"), TwipsRect(840, 10320, 6015, 285));
    SetPaletteColor(statusLine_, QPalette::Text, kStatusTextColor);
    recordCounter_ = PlainTextBox(central, QStringLiteral("Text2"), TwipsRect(7920, 10320, 975, 285));
    recordCounter_->setAlignment(Qt::AlignRight);

    recordScroll_ = new QScrollBar(Qt::Horizontal, central);
    recordScroll_->setObjectName(QStringLiteral("HScroll1"));
    recordScroll_->setGeometry(TwipsRect(9000, 10320, 1335, 375));

    frameTextLabel_ = HiddenLabel(central, QStringLiteral("Label2"));
    boardTimeLabel_ = HiddenLabel(central, QStringLiteral("Label5"));
}

QWidget* MainWindow::BuildChartFrame(QWidget* parent) {
    chartFrame_ = new ChannelChartFrame(*document_, options_.decimalSeparator, parent);
    chartFrame_->setGeometry(TwipsRect(120, 6120, 10215, 4095));
    return chartFrame_;
}

void MainWindow::ConnectViews() {
    new RecordStepper(*document_, *recordCounter_, *recordScroll_);
    connect(grid_, &ChannelGrid::channelClicked, document_, &TelemetryDocument::SelectChannel);
    connect(chartFrame_, &ChannelChartFrame::recordClicked, document_, &TelemetryDocument::ShowRecord);
    connect(document_, &TelemetryDocument::statusChanged, this, &MainWindow::ShowStatus);
    connect(document_, &TelemetryDocument::recordsReset, this, [this] { dumpChanged_ = true; });
    connect(document_, &TelemetryDocument::recordsReset, this, [this] { ShowRecordTimes(document_->ShownRecord()); });
    connect(document_, &TelemetryDocument::shownRecordChanged, this, &MainWindow::ShowRecordTimes);
}

void MainWindow::ApplySettings() {
    const Settings defaults{LocalPath(options_.programFolder) + "/", true};
    std::string problem;
    const Settings settings =
        LoadSettings(LocalPath(options_.programFolder + QStringLiteral("/conf.ini")), defaults, &problem);
    document_->Workspace().Shared.ImagePath = settings.imagePath;
    snapshotButton_->setVisible(settings.showSnapshotButton);
    // Told without a message box: the program works on with the defaults.
    document_->TellSummary(QString::fromLocal8Bit(problem.c_str()));
}

void MainWindow::OpenCaptureFiles() {
    // A cancel leaves the loaded captures and everything shown as they are.
    if (const auto chosen = dialogs_.ChooseCaptures(this)) {
        LoadCaptures(*chosen);
    }
}

void MainWindow::LoadCaptures(const QStringList& paths) {
    document_->BeginNewLoad(SortedPaths(paths));
    ReadCaptureList();
}

void MainWindow::ReadCaptureList() {
    CaptureLoad load(document_->Workspace(), LocalPath(PacketLogPath()));
    for (const QString& path : document_->LoadedFiles()) {
        document_->TellStatus(path);
        // Lets the status line be drawn before the file is read.
        QCoreApplication::processEvents();
        ReadWithBusyPointer(load, path, CaptureKind::Kiss);
        AfterFileRead(kChannelAfterCapture);
    }
    if (document_->LoadedFiles().isEmpty()) {
        // Nothing was read into the reset store: show that, not older data.
        AfterFileRead(document_->SelectedChannel());
        ShowDumpWhenVisible();
        return;
    }
    FinishLoad(load.Report());
}

void MainWindow::ReadWithBusyPointer(CaptureLoad& load, const QString& path, CaptureKind kind) {
    const int recordsBefore = document_->Records().RecordCount();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    load.ReadFile(LocalPath(path), kind);
    QApplication::restoreOverrideCursor();
    dumpChanged_ = true;
    document_->NoteRecordsAppended(recordsBefore + 1, document_->Records().RecordCount());
}

void MainWindow::OpenServerLog() {
    const QString path = dialogs_.ChooseServerLog(this);
    if (path.isEmpty()) return;
    document_->BeginNewLoad({path});
    document_->TellStatus(path);
    CaptureLoad load(document_->Workspace(), LocalPath(PacketLogPath()));
    ReadWithBusyPointer(load, path, CaptureKind::ServerLog);
    AfterFileRead(kChannelAfterServerLog);
    FinishLoad(load.Report());
}

void MainWindow::AfterFileRead(int channel) {
    document_->SelectChannel(channel);
    // The position stays where the user stepped to, as far as the store reaches.
    document_->ShowRecord(document_->ShownRecord());
}

void MainWindow::FinishLoad(const LoadReport& report) {
    document_->TellSummary(QString::fromStdString(report.StatusText()));
    frameTextLabel_->setText(Latin1(document_->Workspace().Shared.FrameText));
    ShowDumpWhenVisible();
}

void MainWindow::ShowStatus(const QString& text, bool fromBeginning) {
    statusLine_->setText(text);
    if (fromBeginning) statusLine_->setCursorPosition(0);
}

void MainWindow::ShowRecordTimes(int position) {
    if (!document_->HoldsRecord(position)) {
        timestampLabel_->clear();
        boardTimeLabel_->clear();
        return;
    }
    const TelemetryRecord& record = document_->Records().At(position);
    timestampLabel_->setText(Latin1(record.Timestamp));
    boardTimeLabel_->setText(QString::fromStdString(UnixTimeToDate(record.Values[0])));
}

void MainWindow::ShowDumpWhenVisible() {
    // The dump of 10000 frames is several megabytes: set it when it is looked at.
    if (!dumpChanged_ || tabs_->currentIndex() != kDumpTab) return;
    dump_->setPlainText(Latin1(document_->Workspace().Shared.DumpText));
    dumpChanged_ = false;
}

void MainWindow::ShowAbout() {
    if (about_.isNull()) {
        about_ = new AboutWindow;
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) return;
    }
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) paths << url.toLocalFile();
    event->acceptProposedAction();
    LoadCaptures(paths);
}

void MainWindow::WriteCsvFile() {
    WriteExport("csv", CsvText(document_->Records(), options_.decimalSeparator));
}

void MainWindow::WriteTlmFile() {
    std::array<std::string, kChannelCount> texts;
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        // The report holds 8-bit characters, as the exports always have.
        texts[channel] = grid_->ValueText(channel).toLatin1().toStdString();
    }
    WriteExport("tlm", TlmReportText(texts));
}

void MainWindow::WriteExport(const char* extension, const std::string& bytes) {
    const std::string& capture = document_->Workspace().Shared.CurrentInputPath;
    if (capture.empty()) {
        document_->TellStatus(QStringLiteral("no input file"));
        return;
    }
    const std::string path = ExportFileName(capture, extension);
    const QString shownPath = QFile::decodeName(path.c_str());
    const auto reportUnwritten = [&](const std::string& why) {
        const QString reason = QString::fromLocal8Bit(why.c_str());
        ReportFailure(shownPath + QStringLiteral(" could not be written: ") + reason,
                      QStringLiteral("%1 could not be written:\n%2").arg(shownPath, reason));
    };
    if (const auto conflict = ConflictWithLoadedFiles({path})) {
        reportUnwritten(OutputConflictText(*conflict));
        return;
    }
    const WriteResult result = WriteTextFile(path, bytes);
    if (!result.ok) {
        reportUnwritten(result.error);
        return;
    }
    document_->TellStatus(shownPath + QStringLiteral(" has been written"));
}

std::optional<OutputConflict> MainWindow::ConflictWithLoadedFiles(const std::vector<std::string>& outputs) const {
    std::vector<std::string> inputs;
    // Absolute, so that a capture named "-" is not taken for standard output.
    for (const QString& path : document_->LoadedFiles()) inputs.push_back(LocalPath(QFileInfo(path).absoluteFilePath()));
    return FindOutputConflict(inputs, outputs);
}

void MainWindow::ReportFailure(const QString& status, const QString& message) {
    document_->TellStatus(status);
    dialogs_.ShowError(this, QStringLiteral("Error"), message);
}

void MainWindow::TakeSnapshot() {
    const SnapshotPaths paths = SnapshotFileNames(document_->Workspace().Shared.ImagePath, document_->Workspace().Shared.CurrentInputPath);
    if (const auto conflict = ConflictWithLoadedFiles({paths.bmp, paths.png})) {
        ReportFailure(QFile::decodeName(conflict->output.c_str()) + QStringLiteral(" could not be saved"),
                      QString::fromLocal8Bit(OutputConflictText(*conflict).c_str()));
        return;
    }
    const bool buttonShown = !snapshotButton_->isHidden();
    QCheckBox& barsCheck = chartFrame_->BarsSwitch();
    barsCheck.hide();
    snapshotButton_->hide();
    // Both must be gone from the screen before the picture is taken.
    QCoreApplication::processEvents();
    const QImage picture = centralWidget()->grab().toImage();
    const QString bmp = QFile::decodeName(paths.bmp.c_str());
    const QString png = QFile::decodeName(paths.png.c_str());
    const SnapshotResult saved = SaveBmp(picture, bmp);
    barsCheck.show();
    snapshotButton_->setVisible(buttonShown);
    if (!saved.ok) {
        ReportFailure(bmp + QStringLiteral(" could not be saved"), saved.error);
        return;
    }
    document_->TellStatus(bmp + QStringLiteral(" saved"));
    const SnapshotResult converted = ConvertSnapshotToPng(picture, bmp, png);
    if (!converted.ok) {
        dialogs_.ShowError(this, QStringLiteral("Error"), QStringLiteral("The PNG could not be made: ") + converted.error);
        return;
    }
    document_->TellStatus(png + QStringLiteral(" converted and saved"));
}

}  // namespace pelorin::ui
