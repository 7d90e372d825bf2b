#pragma once

#include <QList>
#include <QObject>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QImage;
class QWidget;

namespace pelorin::ui {

class ChannelGrid;
class TelemetryDocument;
class UserDialogs;

// What the exports take from the window besides the document.
struct ExportSources {
    // The TLM report holds its value boxes' texts as they stand.
    const ChannelGrid* grid = nullptr;
    // The snapshot is a picture of these, one below the other, without the
    // widgets hidden in it.
    QList<QWidget*> pictured;
    QList<QWidget*> hiddenInPicture;
    char decimalSeparator = '.';
};

// The commands that write what was loaded: "Write CSV File", "Write TLM
// File" next to the capture, and the snapshot as BMP and PNG. None of them
// ever writes over one of the loaded files; what they did or why they could
// not is told in the status line, a failure also in a message.
class ExportController : public QObject {
    Q_OBJECT

public:
    // Messages open over `window`.
    ExportController(TelemetryDocument& document, UserDialogs& dialogs, ExportSources sources, QWidget& window);

    QAction* WriteCsvAction() const { return writeCsv_; }
    QAction* WriteTlmAction() const { return writeTlm_; }
    QAction* WriteTableAction() const { return writeTable_; }

public slots:
    // The "S" button: a picture of the window as BMP and PNG.
    void TakeSnapshot();

private slots:
    // Every record of the store.
    void WriteCsvFile();
    // The value boxes' texts as they stand.
    void WriteTlmFile();
    // Every record as a table for analysis tools, where the user chooses.
    void WriteTableCsvFile();

private:
    void WriteExport(const char* extension, const std::string& bytes);
    void WriteExportTo(const std::string& path, const std::string& bytes);
    QImage PictureWithoutControls() const;
    // The first output that is one of the loaded files, by identity, not name.
    void ReportFailure(const QString& status, const QString& message);

    TelemetryDocument& document_;
    UserDialogs& dialogs_;
    ExportSources sources_;
    QWidget& window_;
    QAction* writeCsv_ = nullptr;
    QAction* writeTlm_ = nullptr;
    QAction* writeTable_ = nullptr;
};

}  // namespace pelorin::ui
