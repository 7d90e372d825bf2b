/*
 * Shows an archive's passes in a filterable table and hands the chosen ones to an opener. The
 * lister runs on a worker thread. Its result comes back through a queued call to ShowListed on the
 * dialog's thread, which joins the thread, replaces the rows and keeps the selection. Refresh
 * while a listing runs only sets listAgain_, so one more listing with the newest lister follows.
 * The filter boxes rebuild the model's filter on each edit, and TellCount turns failure_, the
 * counts and notDates_ into the message line.
 */
#include "ui/PassListDialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <tuple>

#include "archive/PassFilter.h"
#include "ui/PassListModel.h"
#include "ui/TypedTimeBox.h"

namespace pelorin::ui {
namespace {

// Makes a filter box with a clear button, placeholder and accessible name; its textChanged is
// connected in the constructor.
QLineEdit* FilterBox(const QString& name, const QString& placeholder, const QString& accessibleName, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setPlaceholderText(placeholder);
    box->setAccessibleName(accessibleName);
    box->setClearButtonEnabled(true);
    return box;
}

}  // namespace

// The dialog starts empty. The first listing is started at the end of the constructor, and until
// it returns the message line says the archive is being read.
PassListDialog::PassListDialog(Lister lister, Opener opener, QWidget* parent)
    : QDialog(parent),
      lister_(std::move(lister)),
      opener_(std::move(opener)),
      model_(new PassListModel(this)),
      table_(new QTableView(this)),
      from_(FilterBox(QStringLiteral("PassFrom"), QStringLiteral("from YYYY-MM-DD [HH:MM:SS]"), QStringLiteral("From date (UTC)"), this)),
      to_(FilterBox(QStringLiteral("PassTo"), QStringLiteral("to YYYY-MM-DD [HH:MM:SS]"), QStringLiteral("To date (UTC)"), this)),
      station_(FilterBox(QStringLiteral("PassStation"), QStringLiteral("station"), QStringLiteral("Station"), this)),
      message_(new QLabel(this)),
      open_(new QPushButton(QStringLiteral("&Open"), this)) {
    setObjectName(QStringLiteral("PassList"));
    setWindowTitle(QStringLiteral("Passes"));
    table_->setObjectName(QStringLiteral("PassTable"));
    table_->setAccessibleName(QStringLiteral("Passes"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Rows of one height: the view needs not measure thousands of them.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    // Sized from the headers and sample texts before any rows arrive.
    FitColumnsToTheirTexts();
    // Activating a row, by Enter or by the platform's activation click, opens the selection.
    connect(table_, &QTableView::activated, this, &PassListDialog::OpenSelected);
    message_->setObjectName(QStringLiteral("PassMessage"));
    message_->setAccessibleName(QStringLiteral("Pass list state"));
    open_->setObjectName(QStringLiteral("PassOpen"));
    open_->setAccessibleName(QStringLiteral("Open the selected passes"));
    // Enter in the list opens through the list, not a second time through a default button.
    open_->setAutoDefault(false);
    connect(open_, &QPushButton::clicked, this, &PassListDialog::OpenSelected);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("PassClose"));
    close->setAccessibleName(QStringLiteral("Close the pass list"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Each edit in any of the three boxes refilters the table and recounts.
    for (QLineEdit* box : {from_, to_, station_}) connect(box, &QLineEdit::textChanged, this, &PassListDialog::ApplyFilter);

    auto* filters = new QHBoxLayout;
    filters->addWidget(from_);
    filters->addWidget(to_);
    filters->addWidget(station_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(message_, 1);
    buttons->addWidget(open_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(900, 480);
    message_->setText(QStringLiteral("Reading the archive's passes…"));
    Refresh(lister_);
}

// Padding is three average character widths. Each row is 1.5 font heights; for example, a 14 px
// font gives 21 px rows.
void PassListDialog::FitColumnsToTheirTexts() {
    // Measured on the widest text a column holds rather than on thousands of rows.
    const QFontMetrics metrics(table_->font());
    const int room = 3 * metrics.averageCharWidth();
    table_->verticalHeader()->setDefaultSectionSize(metrics.height() + metrics.height() / 2);
    const QString widest[] = {QStringLiteral("8888-88-88 88:88:88"), QStringLiteral("8888-88-88 88:88:88"),
                              QStringLiteral("88:88:88"), QStringLiteral("888888"), QStringLiteral("MMMMMMMMMMMM")};
    for (int column = 0; column < 5; ++column) {
        const QString header = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // Each of the five columns takes the wider of its sample text and its header, plus the
        // padding.
        table_->setColumnWidth(column, std::max(metrics.horizontalAdvance(widest[column]),
                                                metrics.horizontalAdvance(header)) + room);
    }
}

PassListDialog::~PassListDialog() {
    // Waits for a running listing, so the thread does not outlive the dialog it posts to.
    if (worker_.joinable()) worker_.join();
}

// The newest lister is kept in every case. If a listing is running, several calls meanwhile lead
// to only one more listing, started from ShowListed.
void PassListDialog::Refresh(Lister lister) {
    lister_ = std::move(lister);
    if (worker_.joinable()) {
        listAgain_ = true;
        return;
    }
    // The thread works on its own copy of the lister. Posting the result with this as context runs
    // ShowListed on the dialog's thread.
    worker_ = std::thread([this, lister = lister_] {
        std::vector<PassSummary> passes;
        QString failure = lister(passes);
        QMetaObject::invokeMethod(
            this, [this, passes = std::move(passes), failure]() mutable { ShowListed(std::move(passes), failure); },
            Qt::QueuedConnection);
    });
}

void PassListDialog::ShowListed(std::vector<PassSummary> passes, const QString& failure) {
    // The thread's last step was posting this call, so join returns at once and leaves worker_
    // free for the next Refresh.
    worker_.join();
    failure_ = failure;
    // On failure the old rows stay and the message shows the failure instead of a count.
    if (failure.isEmpty()) {
        // The passes chosen stay chosen, also the live one that grew.
        std::set<std::int64_t> chosen;
        // The selection is remembered by start time because the rows can move. After SetPasses, a
        // negative row means that pass is gone.
        for (const QModelIndex& row : table_->selectionModel()->selectedRows()) chosen.insert(model_->PassAt(row.row()).startMs);
        model_->SetPasses(std::move(passes));
        for (const std::int64_t start : chosen) {
            const int row = model_->RowStartingAt(start);
            if (row >= 0) {
                table_->selectionModel()->select(model_->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
    TellCount();
    // Only now, with worker_ joined, can the listing asked for meanwhile start.
    if (listAgain_) {
        listAgain_ = false;
        Refresh(lister_);
    }
}

void PassListDialog::ApplyFilter() {
    PassFilter filter;
    // A date not typed whole filters nothing until it is; meanwhile its box
    // is marked and the count says why.
    notDates_.clear();
    // A box's validity only sets the warning text; the filter still gets the raw texts below.
    for (const auto& [box, end, what] : {std::tuple{from_, RangeEnd::Start, QStringLiteral("from")},
                                         std::tuple{to_, RangeEnd::End, QStringLiteral("to")}}) {
        bool valid = true;
        TypedTimeBox::Read(*box, end, valid);
        if (!valid) notDates_ << TypedTimeBox::NotATimeText(what, box->text()) + QStringLiteral(", so it filters nothing");
    }
    filter.SetFrom(from_->text().toStdString());
    filter.SetTo(to_->text().toStdString());
    filter.SetStation(station_->text().toStdString());
    model_->SetFilter(filter);
    TellCount();
}

void PassListDialog::TellCount() {
    // A listing failure takes the message line over from the counts.
    if (!failure_.isEmpty()) {
        message_->setText(failure_);
        return;
    }
    const int shown = model_->rowCount();
    const int all = model_->AllPasses();
    const QString passes = all == 1 ? QStringLiteral("pass") : QStringLiteral("passes");
    // For example, 3 shown of 10 gives "3 of 10 passes", and 1 of 1 gives "1 pass".
    const QString count = shown == all ? QStringLiteral("%1 %2").arg(all).arg(passes)
                                       : QStringLiteral("%1 of %2 %3").arg(shown).arg(all).arg(passes);
    message_->setText(notDates_.isEmpty() ? count : count + QStringLiteral("; ") + notDates_.join(QStringLiteral("; ")));
}

void PassListDialog::OpenSelected() {
    std::vector<PassSummary> chosen;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows()) chosen.push_back(model_->PassAt(row.row()));
    // With no rows selected, the current row is used, so opening still works after plain arrow-key
    // moves.
    if (chosen.empty() && table_->currentIndex().isValid()) chosen.push_back(model_->PassAt(table_->currentIndex().row()));
    if (chosen.empty()) return;
    // The opener gets the passes in start order, whatever order they were selected in.
    std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.startMs < b.startMs; });
    opener_(chosen);
}

}  // namespace pelorin::ui
