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
#include "ui/ChannelGrid.h"
#include "ui/Latin1Text.h"
#include "ui/SnapshotWriter.h"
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
      workspace_(std::make_unique<TelemetryWorkspace>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pelorin Telemetry Decoder (N0CALL)"));
    setAcceptDrops(true);
    SetPaletteColor(this, QPalette::Window, kWindowColor);
    BuildMenus();
    BuildWidgets();
    workspace_->Shared.ImagePath = LocalPath(options_.programFolder) + "/";
    ApplySettings();
    setFixedSize(Px(10410), Px(10800) + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() = default;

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
    grid_ = new ChannelGrid(pageTopTwips, nullptr);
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
    connect(grid_, &ChannelGrid::channelClicked, this, &MainWindow::SelectChannel);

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
    // Nothing to step through before the first load.
    recordScroll_->setRange(1, 1);
    recordScroll_->setValue(1);
    connect(recordScroll_, &QScrollBar::valueChanged, this, &MainWindow::OnScrollChanged);

    frameTextLabel_ = HiddenLabel(central, QStringLiteral("Label2"));
    boardTimeLabel_ = HiddenLabel(central, QStringLiteral("Label5"));
}

QWidget* MainWindow::BuildChartFrame(QWidget* parent) {
    chartFrame_ = new QGroupBox(parent);
    chartFrame_->setObjectName(QStringLiteral("Frame1"));
    chartFrame_->setGeometry(TwipsRect(120, 6120, 10215, 4095));
    chartFrame_->setFont(SizedFont(QApplication::font(), 9.75, true));
    chart_ = new ChannelChart(workspace_->Store, options_.decimalSeparator, chartFrame_);
    chart_->setObjectName(QStringLiteral("MSChart1"));
    chart_->setGeometry(TwipsRect(120, 240, 9975, 3735));
    chart_->setFont(SizedFont(QApplication::font(), 8.25));
    connect(chart_, &ChannelChart::recordClicked, this, [this](int record) { recordScroll_->setValue(record); });
    barsCheck_ = new QCheckBox(QStringLiteral("B"), chartFrame_);
    barsCheck_->setObjectName(QStringLiteral("Check1"));
    barsCheck_->setFont(SizedFont(QApplication::font(), 8.25));
    // As wide as its caption needs on this platform's style.
    barsCheck_->setGeometry(QRect(TwipsRect(9600, 3600, 375, 255).topLeft(), barsCheck_->sizeHint()));
    barsCheck_->setChecked(true);
    barsCheck_->raise();
    connect(barsCheck_, &QCheckBox::clicked, this, [this] { PlotChannel(workspace_->Shared.SelectedChannel); });
    return chartFrame_;
}

void MainWindow::ApplySettings() {
    const Settings defaults{workspace_->Shared.ImagePath, true};
    std::string problem;
    const Settings settings =
        LoadSettings(LocalPath(options_.programFolder + QStringLiteral("/conf.ini")), defaults, &problem);
    workspace_->Shared.ImagePath = settings.imagePath;
    snapshotButton_->setVisible(settings.showSnapshotButton);
    // Told without a message box: the program works on with the defaults.
    statusLine_->setText(QString::fromLocal8Bit(problem.c_str()));
    statusLine_->setCursorPosition(0);
}

void MainWindow::ResetForLoad() {
    grid_->InitChannelTable();
    grid_->ClearValues();
    workspace_->BeginNewLoad();
    dumpChanged_ = true;
}

void MainWindow::OpenCaptureFiles() {
    // A cancel leaves the loaded captures and everything shown as they are.
    if (const auto chosen = dialogs_.ChooseCaptures(this)) {
        LoadCaptures(*chosen);
    }
}

void MainWindow::LoadCaptures(const QStringList& paths) {
    ResetForLoad();
    fileList_ = SortedPaths(paths);
    ReadCaptureList();
}

void MainWindow::ReadCaptureList() {
    CaptureLoad load(*workspace_, LocalPath(PacketLogPath()));
    for (const QString& path : fileList_) {
        statusLine_->setText(path);
        // Lets the status line be drawn before the file is read.
        QCoreApplication::processEvents();
        ReadWithBusyPointer(load, path, CaptureKind::Kiss);
        AfterFileRead(kChannelAfterCapture);
    }
    if (fileList_.isEmpty()) {
        // Nothing was read into the reset store: show that, not older data.
        AfterFileRead(workspace_->Shared.SelectedChannel);
        ShowDumpWhenVisible();
        return;
    }
    FinishLoad(load.Report());
}

void MainWindow::ReadWithBusyPointer(CaptureLoad& load, const QString& path, CaptureKind kind) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    load.ReadFile(LocalPath(path), kind);
    QApplication::restoreOverrideCursor();
    dumpChanged_ = true;
}

void MainWindow::OpenServerLog() {
    const QString path = dialogs_.ChooseServerLog(this);
    if (path.isEmpty()) return;
    workspace_->BeginNewLoad();
    fileList_ = QStringList{path};
    statusLine_->setText(path);
    CaptureLoad load(*workspace_, LocalPath(PacketLogPath()));
    ReadWithBusyPointer(load, path, CaptureKind::ServerLog);
    AfterFileRead(kChannelAfterServerLog);
    FinishLoad(load.Report());
}

void MainWindow::AfterFileRead(int channel) {
    recordScroll_->setEnabled(true);
    SelectChannel(channel);
    OnScrollChanged(recordScroll_->value());
}

void MainWindow::FinishLoad(const LoadReport& report) {
    statusLine_->setText(QString::fromStdString(report.StatusText()));
    statusLine_->setCursorPosition(0);
    frameTextLabel_->setText(Latin1(workspace_->Shared.FrameText));
    ShowDumpWhenVisible();
}

void MainWindow::ShowDumpWhenVisible() {
    // The dump of 10000 frames is several megabytes: set it when it is looked at.
    if (!dumpChanged_ || tabs_->currentIndex() != kDumpTab) return;
    dump_->setPlainText(Latin1(workspace_->Shared.DumpText));
    dumpChanged_ = false;
}

void MainWindow::SelectChannel(int channel) {
    if (channel < 0 || channel >= static_cast<int>(kChannelCount)) return;
    workspace_->Shared.SelectedChannel = channel;
    const QString unit = grid_->UnitText(channel);
    const QString name = grid_->NameText(channel);
    chartFrame_->setTitle(unit.isEmpty() ? name : name + QStringLiteral(" (") + unit + QLatin1Char(')'));
    grid_->Highlight(static_cast<std::size_t>(channel));
    PlotChannel(channel);
    SetRecordRange(workspace_->Store.RecordCount());
    UpdateRecordCounter();
}

void MainWindow::PlotChannel(int channel) { chart_->PlotChannel(static_cast<std::size_t>(channel), barsCheck_->isChecked()); }

void MainWindow::SetRecordRange(int recordCount) {
    // An empty store has no record to step to: the range becomes 0 to 0.
    if (recordCount == 0) {
        recordScroll_->setRange(0, 0);
    } else {
        recordScroll_->setRange(1, recordCount);
    }
}

void MainWindow::OnScrollChanged(int value) {
    UpdateRecordCounter();
    ShowRecord(value);
}

void MainWindow::UpdateRecordCounter() {
    recordCounter_->setText(QStringLiteral("#%1 / %2").arg(recordScroll_->value()).arg(recordScroll_->maximum()));
}

void MainWindow::ShowRecord(int position) {
    const RecordStore& store = workspace_->Store;
    if (position < 1 || position > store.RecordCount()) {
        grid_->ClearValues();
        timestampLabel_->clear();
        boardTimeLabel_->clear();
        return;
    }
    const TelemetryRecord& record = store.At(position);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        // A named state without a text leaves the box as it was.
        if (const auto text = ChannelDisplayText(channel, record.Values[channel], options_.decimalSeparator)) {
            grid_->SetValueText(channel, QString::fromStdString(*text));
        }
    }
    grid_->DimAttitudeChannels(record.Values[3] == 0);
    timestampLabel_->setText(Latin1(record.Timestamp));
    boardTimeLabel_->setText(QString::fromStdString(UnixTimeToDate(record.Values[0])));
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
    WriteExport("csv", CsvText(workspace_->Store, options_.decimalSeparator));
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
    const std::string& capture = workspace_->Shared.CurrentInputPath;
    if (capture.empty()) {
        statusLine_->setText(QStringLiteral("no input file"));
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
    statusLine_->setText(shownPath + QStringLiteral(" has been written"));
}

std::optional<OutputConflict> MainWindow::ConflictWithLoadedFiles(const std::vector<std::string>& outputs) const {
    std::vector<std::string> inputs;
    // Absolute, so that a capture named "-" is not taken for standard output.
    for (const QString& path : fileList_) inputs.push_back(LocalPath(QFileInfo(path).absoluteFilePath()));
    return FindOutputConflict(inputs, outputs);
}

void MainWindow::ReportFailure(const QString& status, const QString& message) {
    statusLine_->setText(status);
    dialogs_.ShowError(this, QStringLiteral("Error"), message);
}

void MainWindow::TakeSnapshot() {
    const SnapshotPaths paths = SnapshotFileNames(workspace_->Shared.ImagePath, workspace_->Shared.CurrentInputPath);
    if (const auto conflict = ConflictWithLoadedFiles({paths.bmp, paths.png})) {
        ReportFailure(QFile::decodeName(conflict->output.c_str()) + QStringLiteral(" could not be saved"),
                      QString::fromLocal8Bit(OutputConflictText(*conflict).c_str()));
        return;
    }
    const bool buttonShown = !snapshotButton_->isHidden();
    barsCheck_->hide();
    snapshotButton_->hide();
    // Both must be gone from the screen before the picture is taken.
    QCoreApplication::processEvents();
    const QImage picture = centralWidget()->grab().toImage();
    const QString bmp = QFile::decodeName(paths.bmp.c_str());
    const QString png = QFile::decodeName(paths.png.c_str());
    const SnapshotResult saved = SaveBmp(picture, bmp);
    barsCheck_->show();
    snapshotButton_->setVisible(buttonShown);
    if (!saved.ok) {
        ReportFailure(bmp + QStringLiteral(" could not be saved"), saved.error);
        return;
    }
    statusLine_->setText(bmp + QStringLiteral(" saved"));
    const SnapshotResult converted = ConvertSnapshotToPng(picture, bmp, png);
    if (!converted.ok) {
        dialogs_.ShowError(this, QStringLiteral("Error"), QStringLiteral("The PNG could not be made: ") + converted.error);
        return;
    }
    statusLine_->setText(png + QStringLiteral(" converted and saved"));
}

}  // namespace pelorin::ui
