/*
 * Shows a chart window for a telemetry document: a ChartPlot draws a ChartModel whose source is a
 * switch between the document's record store and an archive source read by a background fetcher.
 * The side panel's controls send each user change to the model through BindControls. The model
 * reports back through ChartChanged, which redraws the controls with their signals blocked so
 * nothing echoes back. For an archive read, the archive source calls FetchFromArchive; the
 * fetcher's fetched or failed signal then lands in TakeArchiveLevel or TellArchiveFailure, and
 * ShowArchiveState redraws the status after every step. Setups are saved and loaded as files, and
 * the visible data and the picture are exported; each write is refused if it targets a file the
 * document has loaded.
 */
#include "ui/ChartWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "archive/ArchiveChartSource.h"
#include "output/ChartDataCsv.h"
#include "output/TextFile.h"
#include "telemetry/ChannelTable.h"
#include "telemetry/ChartSourceSwitch.h"
#include "telemetry/DisplayText.h"
#include "telemetry/StoreChartSource.h"
#include "telemetry/UtcTime.h"
#include "ui/ArchiveChartControls.h"
#include "ui/ArchiveChartFetcher.h"
#include "ui/ArchiveController.h"
#include "ui/ChannelPicker.h"
#include "ui/ChartDialogs.h"
#include "ui/ChartPicture.h"
#include "ui/ChartPlot.h"
#include "ui/Latin1Text.h"
#include "ui/LocalPath.h"
#include "ui/ScreenFit.h"
#include "ui/TelemetryDocument.h"

namespace pelorin::ui {
namespace {

// Upper bound of the running mean box, in records; 0 at the lower end shows as "off".
constexpr int kLargestMeanWindow = 10000;
// Upper bound of the gap limit box; its lower end, 0, shows as the automatic limit.
constexpr double kLargestGapLimitSeconds = 1e9;

// A read that takes longer shows that it is working, with a Cancel.
constexpr int kWorkingDelayMs = 300;
// Live records reach the archive chart at most once in this time.
constexpr int kLiveRefreshMs = 1000;

// Shown in the status bar from the start, and measured by LegibleWidth so the window can be made
// wide enough to show it whole.
const QString kNavigationHint = QStringLiteral(
    "Wheel: zoom x   Shift+wheel: zoom y   drag: pan   right drag: zoom box   double click or Home: everything");

}  // namespace

// The order of steps matters: BindControls needs the widgets made by BuildSidePanel, and
// ChartChanged writes to them, so the listener is added only after both exist.
ChartWindow::ChartWindow(TelemetryDocument& document, ChartDialogs& dialogs, char decimalSeparator,
                         const std::vector<std::size_t>& channels, QWidget* parent)
    : QMainWindow(parent, Qt::Window), document_(document), dialogs_(dialogs), decimalSeparator_(decimalSeparator) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("Chart - Pelorin Telemetry Decoder"));
    // Closing destroys the window, and closing the last chart window does not quit the
    // application.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The archive source calls back into this window whenever the model asks it for data. archive_
    // and sources_ are non-owning pointers: the switch owns both sources and is moved into the
    // plot, so both pointers live exactly as long as plot_.
    auto archive = std::make_unique<ArchiveChartSource>([this](const ArchiveChartQuery& query) { FetchFromArchive(query); });
    archive_ = archive.get();
    auto sources = std::make_unique<ChartSourceSwitch>(std::make_unique<StoreChartSource>(document.Records()),
                                                       std::move(archive));
    sources_ = sources.get();
    workingDelay_ = new QTimer(this);
    workingDelay_->setSingleShot(true);
    liveDelay_ = new QTimer(this);
    liveDelay_->setSingleShot(true);
    plot_ = new ChartPlot(std::move(sources), decimalSeparator, this);
    plot_->ShowLimits(&document_.Limits());
    // Keeps the plot's limit lines in step whenever the document's limits change.
    connect(&document_, &TelemetryDocument::limitsChanged, this, [this] { plot_->ShowLimits(&document_.Limits()); });
    // A child of the plot laid over it, with mouse events passing through so panning and zooming
    // still work beneath it; ShowArchiveState sets its text, size and visibility.
    emptyRange_ = new QLabel(QStringLiteral("No archived records in this range"), plot_);
    emptyRange_->setObjectName(QStringLiteral("ArchiveEmptyRange"));
    emptyRange_->setAlignment(Qt::AlignCenter);
    emptyRange_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyRange_->hide();
    plot_->setObjectName(QStringLiteral("ChartPlot"));
    // Beside the main window on a 1280-pixel screen.
    plot_->setMinimumSize(280, 200);
    // The side panel goes on the left and the plot on the right; stretch factor 1 on index 1 gives
    // all extra width to the plot.
    auto* splitter = new QSplitter(this);
    splitter->addWidget(BuildSidePanel());
    splitter->addWidget(plot_);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    BuildMenus();
    statusBar()->showMessage(kNavigationHint);

    plot_->Model().AddListener(this);
    BindControls();

    // Only the channels are set and the rest is default; with no archive range, ApplySetup charts
    // the store.
    ChartSetup setup;
    setup.channels = channels;
    ApplySetup(setup);
    MarkShownRecord();
    // Once the legend holds its channels: the window is made wide enough for it.
    PlaceOnScreen(parent);
    // The chart's own keys (Home) work from the start.
    plot_->setFocus();
}

ChartWindow::~ChartWindow() {
    // The model belongs to the plot, a child widget that Qt deletes after this body has run;
    // removing the listener first keeps the model from calling back into a half-destroyed window.
    plot_->Model().RemoveListener(this);
    // Its thread is stopped before the source it reads for goes with the plot.
    delete fetcher_;
}

// Connects each control to the model setter it drives, and routes the document's record signals
// according to which source is shown.
void ChartWindow::BindControls() {
    ChartModel& model = plot_->Model();
    connect(picker_, &ChannelPicker::checkedChannelsChanged, this,
            [this, &model] { model.SetChannels(picker_->CheckedChannels()); });
    connect(xAxis_, &QComboBox::currentIndexChanged, this,
            [&model](int index) { model.SetXMode(index == 1 ? ChartAxisMode::Time : ChartAxisMode::Record); });
    connect(gapLimit_, &QDoubleSpinBox::valueChanged, this,
            [&model](double seconds) { model.SetGapLimit(seconds > 0 ? std::optional<double>(seconds) : std::nullopt); });
    connect(stackAll_, &QCheckBox::toggled, this, [&model](bool on) { model.SetStackAll(on); });
    connect(runningMean_, &QSpinBox::valueChanged, this, [&model](int window) { model.SetRunningMean(window); });
    connect(picker_, &ChannelPicker::meanChannelsChanged, this,
            [this, &model] { model.SetRunningMeanChannels(picker_->MeanChannels()); });
    connect(autoY_, &QCheckBox::toggled, this, [&model](bool on) { model.SetAutoY(on); });
    connect(valueAxis_, &QComboBox::currentIndexChanged, this, &ChartWindow::ShowValueRange);
    connect(setRange_, &QPushButton::clicked, this, &ChartWindow::SetTypedRange);
    connect(valueTo_, &QLineEdit::returnPressed, this, &ChartWindow::SetTypedRange);
    // With the store shown, the clicked number is a store record, so the document shows it. With
    // the archive shown, the number is first turned into its time in milliseconds and emitted; a
    // record with no time does nothing.
    connect(plot_, &ChartPlot::recordClicked, this, [this](int record) {
        if (!ShowsArchive()) {
            document_.ShowRecord(record);
        } else if (const auto timeMs = archive_->RecordTimeMs(record)) {
            emit archivedRecordClicked(*timeMs);
        }
    });
    connect(&document_, &TelemetryDocument::shownRecordChanged, this, &ChartWindow::MarkShownRecord);
    // Told once the load has emptied the store; its records are appended after.
    connect(&document_, &TelemetryDocument::recordsReset, this, [this, &model] {
        if (!ShowsArchive()) model.StartNewLoad();
    });
    // With the archive shown, appended records only schedule a reread of the archive. With the
    // store shown, the model takes the records from first to last at once.
    connect(&document_, &TelemetryDocument::recordsAppended, this, [this, &model](int first, int last) {
        if (ShowsArchive()) {
            FollowLiveRecords();
        } else {
            model.AppendRecords(first, last);
        }
    });
    connect(archiveControls_, &ArchiveChartControls::sourceChosen, this, [this](bool archive) { UseArchive(archive); });
    connect(archiveControls_, &ArchiveChartControls::rangeChosen, this, &ChartWindow::ShowArchiveRange);
    connect(archiveControls_, &ArchiveChartControls::cancelClicked, this, &ChartWindow::CancelArchiveRead);
    // The working indicator appears only if the read is still busy after kWorkingDelayMs, so short
    // reads never flash it.
    connect(workingDelay_, &QTimer::timeout, this, [this] {
        if (fetcher_ != nullptr && fetcher_->Busy()) archiveControls_->ShowWorking(true);
    });
    // If the archive is still shown when the timer fires, its data is marked stale and the model
    // is told, so the model asks for it again.
    connect(liveDelay_, &QTimer::timeout, this, [this] {
        if (!ShowsArchive()) return;
        archive_->MarkStale();
        plot_->Model().SourceChanged();
    });
}

// A finder set in findArchive_ takes precedence. Otherwise the controller's archive location is
// used, and an empty location means no archive, with the error text filled in by the controller.
std::optional<ArchiveAccess> ChartWindow::ArchiveInUse(QString& error) const {
    if (findArchive_) return findArchive_(error);
    const QString location = ArchiveController::ArchiveLocation(error);
    if (location.isEmpty()) return std::nullopt;
    return ArchiveAccess{LocalPath(location), {}};
}

// The fetcher is bound to the archive it was made for. If the archive is shown, switching to the
// store first cancels its read; the fetcher is then deleted, and switching back builds a new
// fetcher from ArchiveInUse. If the archive is not shown, the fetcher is just dropped and the next
// UseArchive(true) makes one.
void ChartWindow::ArchiveChanged() {
    const bool shown = ShowsArchive();
    if (shown) UseArchive(false);
    delete fetcher_;
    fetcher_ = nullptr;
    if (shown) UseArchive(true);
}

// The archive is the switch's second source and the store its first.
bool ChartWindow::ShowsArchive() const { return sources_->UsesSecond(); }

// Keeps the channels, means, stacking and gap limit, but drops the zoom and the archive range and
// turns Auto Y on, so data from a new source or range is fitted from scratch.
ChartSetup ChartWindow::FreshSetup() const {
    ChartSetup setup = plot_->Model().CurrentSetup();
    setup.xRange.reset();
    setup.yRanges.clear();
    setup.autoY = true;
    setup.archiveRange.reset();
    return setup;
}

// Returns false only when the archive cannot be opened; the controls then show the store as chosen
// and the status says why. Choosing the source already shown only brings the controls in line and
// returns true. newestMs_ is cleared because it describes the previous read.
bool ChartWindow::UseArchive(bool archive) {
    archiveControls_->ShowArchiveChosen(archive);
    if (archive == ShowsArchive()) return true;
    archiveControls_->ShowStatus(QString());
    newestMs_.reset();
    // The fetcher is made once and reused for every later archive read.
    if (archive && fetcher_ == nullptr) {
        QString error;
        const std::optional<ArchiveAccess> access = ArchiveInUse(error);
        if (!access) {
            archiveControls_->ShowArchiveChosen(false);
            archiveControls_->ShowStatus(QStringLiteral("The archive cannot be opened: ") + error);
            return false;
        }
        // It has no parent, so this window deletes it by hand in ArchiveChanged and in the
        // destructor.
        fetcher_ = new ArchiveChartFetcher(*access, nullptr);
        connect(fetcher_, &ArchiveChartFetcher::fetched, this, &ChartWindow::TakeArchiveLevel);
        connect(fetcher_, &ArchiveChartFetcher::failed, this, &ChartWindow::TellArchiveFailure);
        connect(fetcher_, &ArchiveChartFetcher::newestOutsideRange, this, [this](qint64 newestMs) { newestMs_ = newestMs; });
    }
    ChartSetup setup = FreshSetup();
    if (archive) {
        // Remembers the store's axis mode so that leaving the archive restores it: for example,
        // Record numbers on the store, Time on the archive, then Record numbers again.
        loadXMode_ = setup.xMode;
        // The archive's records have times, not store numbers.
        setup.xMode = ChartAxisMode::Time;
        // With no range chosen in the controls, a default-constructed range is used.
        archive_->Choose(archiveControls_->Range().value_or(ChartArchiveRange{}));
    } else {
        setup.xMode = loadXMode_;
        // Leaving the archive cancels any read in flight and forgets what was asked, so that a
        // later return asks afresh.
        fetcher_->Cancel();
        archive_->ForgetAsked();
    }
    // The source is switched before SetSetup, so that the model builds its series from the new
    // source.
    sources_->UseSecond(archive);
    // The X axis stays on time while the archive is shown, because archived records carry no store
    // numbers.
    xAxis_->setEnabled(!archive);
    plot_->Model().SetSetup(setup);
    // The marker is redrawn because it stands at a record number on the store but at a time on the
    // archive.
    MarkShownRecord();
    ShowArchiveState();
    return true;
}

// The controls always show the chosen range, so a later UseArchive(true) reads it from them even
// if it was chosen while the store was shown. With the archive shown, the zoom is reset and the
// model rebuilt, which makes it ask for the new range.
void ChartWindow::ShowArchiveRange(const ChartArchiveRange& range) {
    newestMs_.reset();
    archiveControls_->ShowRange(range);
    if (!ShowsArchive()) return;
    archiveControls_->ShowStatus(QString());
    archive_->Choose(range);
    ChartSetup setup = FreshSetup();
    setup.xMode = ChartAxisMode::Time;
    plot_->Model().SetSetup(setup);
    ShowArchiveState();
}

// The timer is started only if it is not already running, so a burst of queries does not push the
// indicator further back.
void ChartWindow::FetchFromArchive(const ArchiveChartQuery& query) {
    // Asked while the model builds its series: only the read starts here.
    if (fetcher_ == nullptr) return;
    fetcher_->Fetch(query);
    if (!workingDelay_->isActive()) workingDelay_->start(kWorkingDelayMs);
}

// A level holding records clears the "newest is elsewhere" note. The model redraws only if the
// archive is still shown and the source accepts the level; a level arriving after a switch to the
// store is dropped.
void ChartWindow::TakeArchiveLevel(std::shared_ptr<const ArchiveChartLevel> level) {
    if (level->recordCount > 0) newestMs_.reset();
    if (ShowsArchive() && archive_->Take(std::move(level))) plot_->Model().SourceChanged();
    ShowArchiveState();
}

// Forgets the pending query and falls back to the store; simplified() turns a multi-line reason
// into a single line for both status displays.
void ChartWindow::TellArchiveFailure(const QString& reason) {
    archive_->ForgetAsked();
    UseArchive(false);
    // One line, and the chart goes on with the load.
    const QString text = QStringLiteral("The archive cannot be read: ") + reason.simplified();
    archiveControls_->ShowStatus(text);
    statusBar()->showMessage(text);
}

// Levels already taken stay on the chart; forgetting the query lets the same range be asked again
// later.
void ChartWindow::CancelArchiveRead() {
    if (fetcher_ != nullptr) fetcher_->Cancel();
    archive_->ForgetAsked();
    ShowArchiveState();
    archiveControls_->ShowStatus(QStringLiteral("Reading cancelled: the chart shows what had been read"));
}

// Redraws the working indicator, the empty-range label and the last-pass offer from the current
// state alone, so it can be called after any change.
void ChartWindow::ShowArchiveState() {
    const bool reading = ShowsArchive() && fetcher_ != nullptr && fetcher_->Busy();
    if (!reading) {
        workingDelay_->stop();
        archiveControls_->ShowWorking(false);
    }
    const bool empty = ShowsArchive() && archive_->IsEmpty();
    // A range counted back from the clock may lie after the last pass: where the records are instead.
    const bool elsewhere = empty && newestMs_.has_value();
    const QString told = elsewhere ? QStringLiteral("no records in the %1; the newest is %2")
                                         .arg(Latin1(ChartArchiveRangeName(archive_->Chosen().kind)),
                                              QString::fromStdString(StampOfMicroseconds(*newestMs_ * 1000)).left(16))
                                   : QStringLiteral("No archived records in this range");
    emptyRange_->setText(told);
    // The label is sized to the plot each time, because the plot may have been resized since the
    // last call.
    emptyRange_->setGeometry(plot_->rect());
    emptyRange_->setVisible(empty);
    archiveControls_->OfferLastPass(elsewhere);
    if (elsewhere) archiveControls_->ShowStatus(told);
}

// With the store shown, the plot marks the record number. With the archive shown, the marker moves
// to the record's time in seconds; a record the document does not hold, or one without a time
// stamp, passes no time at all.
void ChartWindow::MarkShownRecord() {
    const int record = document_.ShownRecord();
    if (!ShowsArchive()) {
        plot_->MarkRecord(record);
        return;
    }
    // The archive's points are no store records: the line stands at the shown record's time.
    std::optional<double> seconds;
    if (document_.HoldsRecord(record)) {
        if (const auto time = StampMicroseconds(document_.Records().At(record).Timestamp)) {
            seconds = static_cast<double>(*time) / kMicrosecondsPerSecond;
        }
    }
    plot_->MarkTime(seconds);
}

// The timer starts only when it is idle, so a burst of appends costs one reread, kLiveRefreshMs
// after the burst's first record.
void ChartWindow::FollowLiveRecords() {
    // The live pass's records reach the archive as they come: its tail is read anew.
    if (!liveDelay_->isActive()) liveDelay_->start(kLiveRefreshMs);
}

// Returns the larger of two widths: side panel plus splitter handle plus legend plus axis room,
// and the hint text plus status bar room. For example, a 300 px panel, a 6 px handle and a 400 px
// legend give 796, which beats a 700 px hint's 740.
int ChartWindow::LegibleWidth() const {
    // The legend stands over the axes, right of the value axis' labels.
    constexpr int kValueAxisRoom = 90;
    // The size grip and the status bar's margins.
    constexpr int kStatusBarRoom = 40;
    const auto* splitter = qobject_cast<const QSplitter*>(centralWidget());
    const int side = splitter->widget(0)->sizeHint().width() + splitter->handleWidth();
    const int hint = statusBar()->fontMetrics().horizontalAdvance(kNavigationHint) + kStatusBarRoom;
    return std::max(side + plot_->LegendWidth() + kValueAxisRoom, hint);
}

// Takes the parent's screen, or the primary screen, or an assumed 1280x800 area if there is no
// screen.
void ChartWindow::PlaceOnScreen(QWidget* parent) {
    QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // Most of the screen, never beyond it; each further window a step lower, so none hides another whole.
    const QSize size = QSize(1100, 640).boundedTo(available.size() * 0.9);
    // The parent's chart windows include this one, hence the minus 1. The step is 30 px for each
    // other window and repeats every 5: six others give 6 % 5 = 1, a step of 30 px.
    const int others = parent != nullptr ? static_cast<int>(parent->findChildren<ChartWindow*>().size()) - 1 : 0;
    const int step = 30 * std::max(0, others % 5);
    // Beside the main window where the screen has room for the legend and
    // the hint whole, so the table stays in view; else over it.
    const QWidget* main = parent != nullptr ? parent->window() : nullptr;
    // This window's frame is not there yet; the main window's is alike.
    const QSize frame = main != nullptr ? main->frameGeometry().size() - main->geometry().size() : QSize();
    const QSize legible(std::max(minimumSizeHint().width(), LegibleWidth()), minimumSizeHint().height());
    const QRect beside = main != nullptr ? ScreenFit::Beside(main->frameGeometry(), available,
                                                             QSize(std::max(1100, legible.width()), 640) + frame,
                                                             legible + frame)
                                         : QRect();
    if (beside.isValid()) {
        // resize() takes the client size, so the frame is taken off; the step only moves the
        // window down.
        resize(beside.size() - frame);
        move(beside.topLeft() + QPoint(0, step));
        return;
    }
    // The fallback size is widened to the legible width where the screen allows, and the window is
    // centred by the unwidened size, then moved down and to the right by the step.
    resize(size.expandedTo(QSize(std::min(legible.width(), available.width() - frame.width()), 0)));
    move(available.topLeft() + QPoint(available.width() - size.width(), available.height() - size.height()) / 2 +
         QPoint(step, step));
}

// Creates the widgets that BindControls connects, so it must run before BindControls; the channel
// picker gets all the spare height.
QWidget* ChartWindow::BuildSidePanel() {
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    archiveControls_ = new ArchiveChartControls(side);
    layout->addWidget(archiveControls_);
    picker_ = new ChannelPicker(side);
    layout->addWidget(picker_, 1);
    auto* form = new QFormLayout;
    xAxis_ = new QComboBox(side);
    xAxis_->setObjectName(QStringLiteral("XAxis"));
    // Item order is relied on elsewhere: 0 is record numbers and 1 is time, both in BindControls
    // and in ShowControls.
    xAxis_->addItem(QStringLiteral("Record number"));
    xAxis_->addItem(QStringLiteral("UTC time"));
    form->addRow(QStringLiteral("X axis:"), xAxis_);
    gapLimit_ = new QDoubleSpinBox(side);
    gapLimit_->setObjectName(QStringLiteral("GapLimit"));
    gapLimit_->setRange(0, kLargestGapLimitSeconds);
    // A limit read from a saved setup is shown as it is, not rounded.
    gapLimit_->setDecimals(3);
    // Drawn anew once the number is typed, not at each of its digits.
    gapLimit_->setKeyboardTracking(false);
    gapLimit_->setSuffix(QStringLiteral(" s"));
    // Shown when the value is 0, the value that BindControls sends as no limit.
    gapLimit_->setSpecialValueText(QStringLiteral("auto (5 × median)"));
    gapLimit_->setToolTip(QStringLiteral("On a time axis, a longer gap between records breaks the line"));
    form->addRow(QStringLiteral("Break at gaps over:"), gapLimit_);
    runningMean_ = new QSpinBox(side);
    runningMean_->setObjectName(QStringLiteral("RunningMean"));
    runningMean_->setRange(0, kLargestMeanWindow);
    runningMean_->setSpecialValueText(QStringLiteral("off"));
    runningMean_->setSuffix(QStringLiteral(" records"));
    runningMean_->setToolTip(QStringLiteral("Drawn dashed for every charted channel, or for those chosen "
                                            "with a right-click in the list"));
    form->addRow(QStringLiteral("Running mean:"), runningMean_);
    stackAll_ = new QCheckBox(QStringLiteral("Stack all: a panel per channel"), side);
    stackAll_->setObjectName(QStringLiteral("StackAll"));
    form->addRow(stackAll_);
    autoY_ = new QCheckBox(QStringLiteral("Auto Y: fit the visible data"), side);
    autoY_->setObjectName(QStringLiteral("AutoY"));
    form->addRow(autoY_);
    layout->addLayout(form);
    layout->addWidget(BuildValueRangeRow(side));
    info_ = new QLabel(side);
    info_->setObjectName(QStringLiteral("ChartInfo"));
    info_->setWordWrap(true);
    layout->addWidget(info_);
    side->setMinimumWidth(260);
    return side;
}

// Zero margins line this row up with the form above it in the side panel.
QWidget* ChartWindow::BuildValueRangeRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QFormLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    valueAxis_ = new QComboBox(row);
    valueAxis_->setObjectName(QStringLiteral("ValueAxis"));
    layout->addRow(QStringLiteral("Y axis:"), valueAxis_);
    auto* range = new QHBoxLayout;
    valueFrom_ = new QLineEdit(row);
    valueFrom_->setObjectName(QStringLiteral("ValueFrom"));
    valueTo_ = new QLineEdit(row);
    valueTo_->setObjectName(QStringLiteral("ValueTo"));
    setRange_ = new QPushButton(QStringLiteral("Set"), row);
    setRange_->setObjectName(QStringLiteral("SetValueRange"));
    range->addWidget(valueFrom_);
    range->addWidget(new QLabel(QStringLiteral("to"), row));
    range->addWidget(valueTo_);
    range->addWidget(setRange_);
    layout->addRow(QStringLiteral("Y range:"), range);
    return row;
}

// The Close action takes the platform's standard close shortcut.
void ChartWindow::BuildMenus() {
    QMenu* chart = menuBar()->addMenu(QStringLiteral("&Chart"));
    exportPicture_ = chart->addAction(QStringLiteral("Export &Picture…"), this, &ChartWindow::ExportPicture);
    exportData_ = chart->addAction(QStringLiteral("Export Visible &Data as CSV…"), this, &ChartWindow::ExportVisibleData);
    chart->addSeparator();
    saveSetup_ = chart->addAction(QStringLiteral("&Save Setup…"), this, &ChartWindow::SaveSetup);
    loadSetup_ = chart->addAction(QStringLiteral("&Load Setup…"), this, &ChartWindow::LoadSetup);
    chart->addSeparator();
    chart->addAction(QStringLiteral("Show &Everything (Home)"), this, [this] { plot_->Model().ResetView(); });
    QAction* close = chart->addAction(QStringLiteral("&Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
}

// A saved archive range is tried first. If the archive opens, that range is chosen and the axis
// forced to time; if it does not open, the setup is applied to the store with its own axis mode.
// The final SetSetup replaces the fresh setup that UseArchive applied along the way.
void ChartWindow::ApplySetup(const ChartSetup& setup) {
    ChartSetup shown = setup;
    if (setup.archiveRange) {
        archiveControls_->ShowRange(*setup.archiveRange);
        if (UseArchive(true)) {
            archive_->Choose(*setup.archiveRange);
            shown.xMode = ChartAxisMode::Time;
        }
    } else {
        UseArchive(false);
    }
    plot_->Model().SetSetup(shown);
    ShowArchiveState();
}

// Called by the model as a listener. A layout change refills the Y axis box, which also shows its
// range, and the title; a change of view or Auto Y only refreshes the range. The info text changes
// with the layout or with new points.
void ChartWindow::ChartChanged(const ChartChange& change) {
    if (change.layout || change.means || change.autoY) ShowControls();
    if (change.layout) {
        FillValueAxisBox();
        UpdateTitle();
    } else if (change.view || change.autoY) {
        ShowValueRange();
    }
    if (change.layout || change.firstNewPoint) UpdateInfo();
}

void ChartWindow::UpdateTitle() {
    // Several chart windows are told apart by what they chart.
    constexpr std::size_t kNamesInTitle = 3;
    QStringList names;
    for (std::size_t channel : plot_->Model().Series().channels) {
        if (names.size() == static_cast<qsizetype>(kNamesInTitle)) {
            names << QStringLiteral("…");
            break;
        }
        names << Latin1(ChannelTable::At(channel).name);
    }
    const QString charted = names.isEmpty() ? QStringLiteral("Chart") : names.join(QStringLiteral(", "));
    setWindowTitle(charted + QStringLiteral(" - Pelorin Telemetry Decoder"));
}

// The signal blockers stay in place until the end of this function, so setting the boxes here
// never calls the model setters in return.
void ChartWindow::ShowControls() {
    const ChartSetup setup = plot_->Model().CurrentSetup();
    // The controls show the model; only the user's changes go back to it. A
    // box may show less than the model holds (the gap limit to 3 decimals).
    const QSignalBlocker quietAxis(xAxis_);
    const QSignalBlocker quietGap(gapLimit_);
    const QSignalBlocker quietStack(stackAll_);
    const QSignalBlocker quietMean(runningMean_);
    const QSignalBlocker quietAutoY(autoY_);
    picker_->SetCheckedChannels(setup.channels);
    xAxis_->setCurrentIndex(setup.xMode == ChartAxisMode::Time ? 1 : 0);
    // Records follow each other without gaps; only times have them.
    gapLimit_->setEnabled(setup.xMode == ChartAxisMode::Time);
    // No limit is shown as 0, the box's "auto" value.
    gapLimit_->setValue(setup.gapLimitSeconds.value_or(0));
    stackAll_->setChecked(setup.stackAll);
    runningMean_->setValue(setup.runningMeanWindow);
    picker_->SetMeanChannels(setup.runningMeanChannels);
    autoY_->setChecked(setup.autoY);
}

// Each item's data holds the axis key that ValueRange and SetValueRange take; the label is only
// for display. A panel's right axis is added only when it exists.
void ChartWindow::FillValueAxisBox() {
    valueAxis_->clear();
    for (const ChartPanelPlan& panel : plot_->Model().Panels()) {
        valueAxis_->addItem(QString::fromStdString(panel.left.label), QString::fromStdString(panel.left.key));
        if (panel.right) {
            valueAxis_->addItem(QString::fromStdString(panel.right->label), QString::fromStdString(panel.right->key));
        }
    }
    ShowValueRange();
}

// When the selected axis has no range, the range fields and the Set button are disabled and left
// as they are.
void ChartWindow::ShowValueRange() {
    const ChartModel& model = plot_->Model();
    autoY_->setChecked(model.AutoY());
    const auto range = model.ValueRange(valueAxis_->currentData().toString().toStdString());
    for (QWidget* control : std::initializer_list<QWidget*>{valueFrom_, valueTo_, setRange_}) {
        control->setEnabled(range.has_value());
    }
    if (!range) return;
    valueFrom_->setText(QString::fromStdString(FormatTwoDecimals(range->lower, decimalSeparator_)));
    valueTo_->setText(QString::fromStdString(FormatTwoDecimals(range->upper, decimalSeparator_)));
}

void ChartWindow::SetTypedRange() {
    // Typed as the boxes show numbers: with the locale's decimal separator.
    const auto number = [this](const QLineEdit* box, bool& ok) {
        QString text = box->text().trimmed();
        text.replace(QLatin1Char(decimalSeparator_), QLatin1Char('.'));
        return text.toDouble(&ok);
    };
    bool fromOk = false;
    bool toOk = false;
    const double lower = number(valueFrom_, fromOk);
    const double upper = number(valueTo_, toOk);
    // Rejects text that is not a number, and any pair whose lower bound is not strictly below the
    // upper; this covers equal bounds and NaN.
    if (!fromOk || !toOk || !(lower < upper)) {
        statusBar()->showMessage(QStringLiteral("Y range: two numbers, the first below the second"));
        return;
    }
    plot_->Model().SetValueRange(valueAxis_->currentData().toString().toStdString(), ChartRange{lower, upper});
}

// Collects lines only where there is something to say, and joins them with newlines; the label is
// empty otherwise.
void ChartWindow::UpdateInfo() {
    const ChartSeries& series = plot_->Model().Series();
    QStringList lines;
    if (series.channels.empty()) lines << QStringLiteral("Check channels in the list to chart them.");
    if (series.mode == ChartAxisMode::Time) {
        if (series.recordsWithoutTime > 0) {
            lines << QStringLiteral("%1 records without a time stamp left out").arg(series.recordsWithoutTime);
        }
        if (series.gapLimitSeconds > 0) {
            const std::string limit = FormatTwoDecimals(series.gapLimitSeconds, decimalSeparator_);
            lines << QStringLiteral("%1 gaps over %2 s").arg(series.breaks).arg(QString::fromStdString(limit));
        }
    }
    info_->setText(lines.join(QLatin1Char('\n')));
}

// For example, the capture "/data/pass7.raw.bin" with ".csv" gives "/data/pass7.raw-chart.csv",
// because completeBaseName drops only the last suffix. Without a capture, the path is "chart.csv"
// in the home folder.
QString ChartWindow::ProposedPath(const QString& ending) const {
    const std::string& capture = document_.Workspace().Shared.CurrentInputPath;
    if (capture.empty()) return QDir::home().filePath(QStringLiteral("chart") + ending);
    const QFileInfo info(FromLocalPath(capture));
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-chart") + ending);
}

// Returns true, after telling the user, when the path collides with a file the document has
// loaded; writing it is then refused.
bool ChartWindow::RefuseLoadedFile(const QString& path) {
    const auto conflict = document_.ConflictWithLoadedFiles({LocalPath(path)});
    if (!conflict) return false;
    TellFailure(path, QString::fromLocal8Bit(OutputConflictText(*conflict).c_str()));
    return true;
}

void ChartWindow::TellFailure(const QString& path, const QString& reason) {
    statusBar()->showMessage(path + QStringLiteral(" could not be written: ") + reason);
    dialogs_.ShowError(this, QStringLiteral("Error"), QStringLiteral("%1 could not be written:\n%2").arg(path, reason));
}

void ChartWindow::TellWritten(const QString& path) { statusBar()->showMessage(path + QStringLiteral(" has been written")); }

// Refuses collisions, writes the bytes, and reports the outcome either way; returns whether the
// file was written.
bool ChartWindow::WriteOrTell(const QString& path, const std::string& bytes) {
    if (RefuseLoadedFile(path)) return false;
    const FileResult result = WriteTextFile(LocalPath(path), bytes);
    if (!result.Ok()) {
        TellFailure(path, QString::fromLocal8Bit(result.Reason().c_str()));
        return false;
    }
    TellWritten(path);
    return true;
}

void ChartWindow::ExportPicture() {
    // The picture size offered in the dialog defaults to the plot's current size.
    const auto choice = dialogs_.ChoosePicture(this, ProposedPath(QStringLiteral(".png")), plot_->size());
    if (!choice) return;
    if (RefuseLoadedFile(choice->path)) return;
    const FileResult result = WriteChartPicture(*plot_, choice->path, choice->size.width(), choice->size.height());
    if (!result.Ok()) {
        TellFailure(choice->path, QString::fromLocal8Bit(result.Reason().c_str()));
        return;
    }
    TellWritten(choice->path);
}

void ChartWindow::ExportVisibleData() {
    const auto path = dialogs_.ChooseDataPath(this, ProposedPath(QStringLiteral(".csv")));
    if (!path) return;
    // Only the visible X range is written, read from the source being shown.
    const ChartRange keys = plot_->Model().XRange();
    const ChartSeries& series = plot_->Model().Series();
    WriteOrTell(*path, ShowsArchive() ? ChartDataCsvText(plot_->Model().Source(), series, keys.lower, keys.upper)
                                      : ChartDataCsvText(document_.Records(), series, keys.lower, keys.upper));
}

void ChartWindow::SaveSetup() {
    const auto path = dialogs_.ChooseSetupToSave(this, ProposedPath(QStringLiteral("-setup.json")));
    if (!path) return;
    ChartSetup setup = plot_->Model().CurrentSetup();
    // The archive range is saved only when the archive is shown, so that loading the setup brings
    // back the same source.
    setup.archiveRange.reset();
    if (ShowsArchive()) setup.archiveRange = archive_->Chosen();
    WriteOrTell(*path, ChartSetupJson(setup));
}

void ChartWindow::LoadSetup() {
    // With an empty ending, absolutePath yields the directory of the proposed file, which the
    // dialog starts in.
    const auto path = dialogs_.ChooseSetupToLoad(this, QFileInfo(ProposedPath(QString())).absolutePath());
    if (!path) return;
    FileResult result;
    const auto setup = ReadChartSetupFile(LocalPath(*path), &result);
    if (!setup) {
        const QString reason = QString::fromLocal8Bit(result.Reason().c_str());
        statusBar()->showMessage(*path + QStringLiteral(" could not be read: ") + reason);
        dialogs_.ShowError(this, QStringLiteral("Error"), QStringLiteral("%1 could not be read:\n%2").arg(*path, reason));
        return;
    }
    ApplySetup(*setup);
    statusBar()->showMessage(*path + QStringLiteral(" loaded"));
}

}  // namespace pelorin::ui
