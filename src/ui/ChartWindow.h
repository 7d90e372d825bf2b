#pragma once

#include <QMainWindow>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "archive/ArchiveAccess.h"
#include "output/ChartSetup.h"
#include "telemetry/ChartModelListener.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace pelorin {
class ArchiveChartSource;
class ChartSourceSwitch;
struct ArchiveChartLevel;
struct ArchiveChartQuery;
}  // namespace pelorin

namespace pelorin::ui {

class ArchiveChartControls;
class ArchiveChartFetcher;
class ChannelPicker;
class ChartDialogs;
class ChartPlot;
class TelemetryDocument;

// A resizable window charting any channels of the document's store: the
// channel list, the x axis by record or UTC time, the overlays and the value
// ranges beside the chart; the picture, the visible data and the chart's
// setup go to files from its menu. It follows the store (a new load draws
// anew, live records are added) and the shown record, and a click in it
// shows that record in the main window. Its controls show the chart's
// model and hand the user's changes to it. Its source is "this load" or the
// mission "archive" over a chosen range: the archive is read on a thread of
// its own, a level of detail at a time, and the chart keeps its picture
// until the finer one has come.
class ChartWindow : public QMainWindow, private ChartModelListener {
    Q_OBJECT

public:
    ChartWindow(TelemetryDocument& document, ChartDialogs& dialogs, char decimalSeparator,
                const std::vector<std::size_t>& channels, QWidget* parent);
    ~ChartWindow() override;

    ChartPlot& Plot() const { return *plot_; }
    ChannelPicker& Picker() const { return *picker_; }
    QComboBox& XAxisBox() const { return *xAxis_; }
    QDoubleSpinBox& GapLimitBox() const { return *gapLimit_; }
    QCheckBox& StackAllBox() const { return *stackAll_; }
    QSpinBox& RunningMeanBox() const { return *runningMean_; }
    QCheckBox& AutoYBox() const { return *autoY_; }
    QComboBox& ValueAxisBox() const { return *valueAxis_; }
    QLineEdit& ValueFromBox() const { return *valueFrom_; }
    QLineEdit& ValueToBox() const { return *valueTo_; }
    QPushButton& SetRangeButton() const { return *setRange_; }
    QLabel& InfoLabel() const { return *info_; }
    QAction& ExportPictureAction() const { return *exportPicture_; }
    QAction& ExportDataAction() const { return *exportData_; }
    QAction& SaveSetupAction() const { return *saveSetup_; }
    QAction& LoadSetupAction() const { return *loadSetup_; }
    ArchiveChartControls& ArchiveControls() const { return *archiveControls_; }
    // The text on the chart over an archive range without records, while shown.
    QLabel& EmptyRangeLabel() const { return *emptyRange_; }
    bool ShowsArchive() const;
    // Where the archive in use is; until set, the local archive.
    using ArchiveFinder = std::function<std::optional<ArchiveAccess>(QString& error)>;
    void SetArchiveFinder(ArchiveFinder finder) { findArchive_ = std::move(finder); }

    // Shows the setup: its channels, axis, overlays and ranges, over the
    // archive where it names an archive range.
    void ApplySetup(const ChartSetup& setup);

signals:
    // A point of the archive chart was clicked: the record of that time.
    void archivedRecordClicked(qint64 recordTimeMs);

public slots:
    void ExportPicture();
    void ExportVisibleData();
    void SaveSetup();
    void LoadSetup();
    // The window uses another archive: an archive chart reads that one.
    void ArchiveChanged();

private slots:
    void ShowValueRange();
    void SetTypedRange();
    void TakeArchiveLevel(std::shared_ptr<const pelorin::ArchiveChartLevel> level);
    void TellArchiveFailure(const QString& reason);
    void CancelArchiveRead();

private:
    void ChartChanged(const ChartChange& change) override;
    void BindControls();
    QWidget* BuildSidePanel();
    QWidget* BuildValueRangeRow(QWidget* parent);
    void BuildMenus();
    void ShowControls();
    void FillValueAxisBox();
    void UpdateTitle();
    void PlaceOnScreen(QWidget* parent);
    // Wide enough to show the legend and the navigation hint whole.
    int LegibleWidth() const;
    void UpdateInfo();
    // A file beside the capture (or in the home folder) named after it with this ending.
    QString ProposedPath(const QString& ending) const;
    bool WriteOrTell(const QString& path, const std::string& bytes);
    bool RefuseLoadedFile(const QString& path);
    void TellFailure(const QString& path, const QString& reason);
    void TellWritten(const QString& path);
    // The archive the chart reads: the one the window uses.
    std::optional<ArchiveAccess> ArchiveInUse(QString& error) const;
    // Switches the source; false where the archive has no place.
    bool UseArchive(bool archive);
    void ShowArchiveRange(const ChartArchiveRange& range);
    void FetchFromArchive(const ArchiveChartQuery& query);
    void ShowArchiveState();
    void FollowLiveRecords();
    // A line through the record the main window shows: on an archive chart at its time.
    void MarkShownRecord();
    // The setup with the view reset, for another source or range.
    ChartSetup FreshSetup() const;

    TelemetryDocument& document_;
    ChartDialogs& dialogs_;
    char decimalSeparator_;
    ChartSourceSwitch* sources_ = nullptr;
    ArchiveChartSource* archive_ = nullptr;
    ArchiveChartFetcher* fetcher_ = nullptr;
    ArchiveFinder findArchive_;
    ChartAxisMode loadXMode_ = ChartAxisMode::Record;
    ArchiveChartControls* archiveControls_ = nullptr;
    QLabel* emptyRange_ = nullptr;
    // The archive's newest record, where the range counted back from now holds none.
    std::optional<qint64> newestMs_;
    // "Working" shows only for a read that takes longer than this.
    QTimer* workingDelay_ = nullptr;
    // Live records are re-read from the archive at most this often.
    QTimer* liveDelay_ = nullptr;
    ChartPlot* plot_ = nullptr;
    ChannelPicker* picker_ = nullptr;
    QComboBox* xAxis_ = nullptr;
    QDoubleSpinBox* gapLimit_ = nullptr;
    QCheckBox* stackAll_ = nullptr;
    QSpinBox* runningMean_ = nullptr;
    QCheckBox* autoY_ = nullptr;
    QComboBox* valueAxis_ = nullptr;
    QLineEdit* valueFrom_ = nullptr;
    QLineEdit* valueTo_ = nullptr;
    QPushButton* setRange_ = nullptr;
    QLabel* info_ = nullptr;
    QAction* exportPicture_ = nullptr;
    QAction* exportData_ = nullptr;
    QAction* saveSetup_ = nullptr;
    QAction* loadSetup_ = nullptr;
};

}  // namespace pelorin::ui
