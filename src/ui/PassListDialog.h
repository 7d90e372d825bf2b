#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <thread>
#include <vector>

#include "archive/ArchiveQueries.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace pelorin::ui {

class PassListModel;

// "Archive / Passes…": the archive's passes, newest first, with their start
// and end (UTC), duration, records, stations and where they came from,
// filtered by dates and station as the user types. The list is read on a
// thread of its own, so the window never waits for the archive; a failure
// is told in one line here. Opening one or several passes (double click,
// Enter, "Open") hands them to the opener as one load.
class PassListDialog : public QDialog {
    Q_OBJECT

public:
    // Reads the passes on the list's thread; the words of a failure, or empty.
    using Lister = std::function<QString(std::vector<PassSummary>& passes)>;
    using Opener = std::function<void(const std::vector<PassSummary>& passes)>;

    PassListDialog(Lister lister, Opener opener, QWidget* parent);
    // Waits for a listing that runs.
    ~PassListDialog() override;

    // Reads the list again, from now on with `lister`; a call while a listing
    // runs reads once more after it.
    void Refresh(Lister lister);
    bool IsListing() const { return worker_.joinable(); }
    const PassListModel& Model() const { return *model_; }

public slots:
    // Opens the selected passes.
    void OpenSelected();

private:
    void FitColumnsToTheirTexts();
    void ShowListed(std::vector<PassSummary> passes, const QString& failure);
    void ApplyFilter();
    void TellCount();

    Lister lister_;
    Opener opener_;
    PassListModel* model_;
    QTableView* table_;
    QLineEdit* from_;
    QLineEdit* to_;
    QLineEdit* station_;
    QLabel* message_;
    QPushButton* open_;
    std::thread worker_;
    bool listAgain_ = false;
    QString failure_;
    // The words for date boxes that hold no date.
    QStringList notDates_;
};

}  // namespace pelorin::ui
