#pragma once

#include <QMainWindow>
#include <cstddef>
#include <vector>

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

namespace pelorin::ui {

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
// model and hand the user's changes to it.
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

    // Shows the setup: its channels, axis, overlays and ranges.
    void ApplySetup(const ChartSetup& setup);

public slots:
    void ExportPicture();
    void ExportVisibleData();
    void SaveSetup();
    void LoadSetup();

private slots:
    void ShowValueRange();
    void SetTypedRange();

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
    void UpdateInfo();
    // A file beside the capture (or in the home folder) named after it with this ending.
    QString ProposedPath(const QString& ending) const;
    bool WriteOrTell(const QString& path, const std::string& bytes);
    bool RefuseLoadedFile(const QString& path);
    void TellFailure(const QString& path, const QString& reason);
    void TellWritten(const QString& path);

    TelemetryDocument& document_;
    ChartDialogs& dialogs_;
    char decimalSeparator_;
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
