/*
 * Fills a read-only table from the limits controller's excursion list and turns a click on a row
 * into a channel selection and a record jump in the document. Refresh rebuilds every row from the
 * list whenever the controller reports that its excursions changed. ShowRecordOfCell reads the
 * same list by row index, so table rows and list entries stay in the same order.
 */
#include "ui/ExcursionListDialog.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "telemetry/DisplayText.h"
#include "ui/Latin1Text.h"
#include "ui/LimitsController.h"
#include "ui/TelemetryDocument.h"

namespace pelorin::ui {
namespace {

// The column order here must match the header labels set in the constructor and the columns tested
// in ShowRecordOfCell.
enum Column { kChannel, kColour, kFirstRecord, kFirstTime, kLastRecord, kLastTime, kWorst, kColumnCount };

// Selectable but not editable, so a click selects the row without opening an editor.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

ExcursionListDialog::ExcursionListDialog(const LimitsController& limits, TelemetryDocument& document, QWidget* parent)
    : QDialog(parent), limits_(limits), document_(document), table_(new QTableWidget(0, kColumnCount, this)) {
    setObjectName(QStringLiteral("OutOfLimitsDialog"));
    setWindowTitle(QStringLiteral("Out of Limits"));
    table_->setObjectName(QStringLiteral("ExcursionTable"));
    table_->setAccessibleName(QStringLiteral("Excursions out of limits"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Colour"), QStringLiteral("First Record"),
                                       QStringLiteral("First Time"), QStringLiteral("Last Record"),
                                       QStringLiteral("Last Time"), QStringLiteral("Worst Value")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    connect(table_, &QTableWidget::cellClicked, this, &ExcursionListDialog::ShowRecordOfCell);
    // Both a mouse click and keyboard activation of a cell jump to a record.
    connect(table_, &QTableWidget::cellActivated, this, &ExcursionListDialog::ShowRecordOfCell);
    connect(&limits_, &LimitsController::excursionsChanged, this, &ExcursionListDialog::Refresh);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    resize(760, 320);
}

void ExcursionListDialog::Refresh() {
    const auto& excursions = limits_.Excursions();
    // Setting the count first drops the rows of a longer earlier list and adds empty ones; every
    // cell is then set anew.
    table_->setRowCount(static_cast<int>(excursions.size()));
    for (int row = 0; row < static_cast<int>(excursions.size()); ++row) {
        const LimitExcursion& excursion = excursions[static_cast<std::size_t>(row)];
        const ChannelInfo& info = ChannelTable::At(excursion.channel);
        // The colour in words as well, for those who cannot tell the tint.
        auto* colour = Cell(QString::fromUtf8(LimitColourName(excursion.colour).data()));
        colour->setBackground(excursion.colour == LimitColour::Red ? QColor(255, 176, 176) : QColor(255, 226, 110));
        colour->setForeground(QColor(Qt::black));
        // A value with no display text leaves the cell without a number, showing only the unit if
        // there is one.
        const std::string worst = ChannelDisplayText(excursion.channel, excursion.worstValue, limits_.DecimalSeparator()).value_or("");
        table_->setItem(row, kChannel, Cell(Latin1(info.name)));
        table_->setItem(row, kColour, colour);
        table_->setItem(row, kFirstRecord, Cell(QString::number(excursion.firstRecord)));
        table_->setItem(row, kFirstTime, Cell(Latin1(excursion.firstTime)));
        table_->setItem(row, kLastRecord, Cell(QString::number(excursion.lastRecord)));
        table_->setItem(row, kLastTime, Cell(Latin1(excursion.lastTime)));
        // The unit follows after one space, e.g. "12.5 V", and is left off when the channel has
        // none.
        table_->setItem(row, kWorst, Cell(Latin1(worst) + (info.unit.empty() ? QString() : QStringLiteral(" ") + Latin1(info.unit))));
        table_->item(row, kChannel)->setToolTip(limits_.ExcursionText(excursion));
    }
}

void ExcursionListDialog::ShowRecordOfCell(int row, int column) {
    const auto& excursions = limits_.Excursions();
    // Ignores a row index outside the current list.
    if (row < 0 || row >= static_cast<int>(excursions.size())) return;
    const LimitExcursion& excursion = excursions[static_cast<std::size_t>(row)];
    std::int64_t record = excursion.worstRecord;
    // The record and time columns of either end pick that end; every other column, such as Channel
    // or Worst Value, picks the worst record.
    if (column == kFirstRecord || column == kFirstTime) record = excursion.firstRecord;
    if (column == kLastRecord || column == kLastTime) record = excursion.lastRecord;
    // The channel is selected before the record is shown.
    document_.SelectChannel(static_cast<int>(excursion.channel));
    document_.ShowRecord(static_cast<int>(record));
}

}  // namespace pelorin::ui
