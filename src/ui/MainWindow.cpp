#include "ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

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
#include "ui/LoadController.h"
#include "ui/Latin1Text.h"
#include "ui/RecordStepper.h"
#include "ui/SnapshotWriter.h"
#include "ui/TelemetryDocument.h"
#include "ui/Twips.h"
#include "ui/WidgetStyling.h"

namespace pelorin::ui {
namespace {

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

}  // namespace

MainWindow::MainWindow(const MainWindowOptions& options, UserDialogs& dialogs)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      options_(options),
      dialogs_(dialogs),
      document_(new TelemetryDocument(this)),
      loads_(new LoadController(*document_, dialogs_, PacketLogPath(), *this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pelorin Telemetry Decoder (N0CALL)"));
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
    file->addAction(loads_->OpenCapturesAction());
    file->addAction(loads_->OpenServerLogAction());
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
    connect(document_, &TelemetryDocument::recordsReset, this, &MainWindow::ForgetShownRecord);
    connect(document_, &TelemetryDocument::shownRecordChanged, this, &MainWindow::ShowRecordTimes);
    connect(loads_, &LoadController::loadFinished, this, &MainWindow::ShowLoadDetails);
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

void MainWindow::ForgetShownRecord() {
    dumpChanged_ = true;
    ShowRecordTimes(document_->ShownRecord());
}

void MainWindow::ShowLoadDetails() {
    frameTextLabel_->setText(Latin1(document_->Workspace().Shared.FrameText));
    dumpChanged_ = true;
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
