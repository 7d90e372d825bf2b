/*
 * Keeps the passes newest first and a list of indices into them for the rows the filter lets
 * through, and views see only those rows. SetPasses and SetFilter both rebuild that index list
 * inside a model reset, so a view never reads a row between the change and the rebuild. Cell texts
 * are made on each data call from the pass, not stored.
 */
#include "ui/PassListModel.h"

#include <algorithm>

#include "archive/PassListText.h"

namespace pelorin::ui {

PassListModel::PassListModel(QObject* parent) : QAbstractTableModel(parent) {}

void PassListModel::SetPasses(std::vector<PassSummary> passes) {
    beginResetModel();
    // ListPasses gives ascending time, and reversing makes it newest first, so the rows keep that
    // order after filtering.
    std::reverse(passes.begin(), passes.end());
    passes_ = std::move(passes);
    Refilter();
    endResetModel();
}

void PassListModel::SetFilter(const PassFilter& filter) {
    beginResetModel();
    filter_ = filter;
    Refilter();
    endResetModel();
}

void PassListModel::Refilter() {
    // shown_ keeps the order of passes_: with passes_ as A, B, C and only A and C matching, shown_
    // is 0, 2 and row 1 is C.
    shown_.clear();
    for (std::size_t i = 0; i < passes_.size(); ++i) {
        if (filter_.Matches(passes_[i])) shown_.push_back(i);
    }
}

int PassListModel::RowStartingAt(std::int64_t startMs) const {
    // Searches the shown rows only, so a pass hidden by the filter gives -1 just as a missing one
    // does.
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        if (passes_[shown_[row]].startMs == startMs) return static_cast<int>(row);
    }
    return -1;
}

int PassListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no item has children.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int PassListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PassListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::TextAlignmentRole && (index.column() == Records || index.column() == Duration)) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Tool tips get the same text as the cell, so a cut-off cell can still be read whole.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const PassRowTexts texts = PassRowTextsOf(PassAt(index.row()));
    const std::string* text = nullptr;
    switch (index.column()) {
        case Start: text = &texts.start; break;
        case End: text = &texts.end; break;
        case Duration: text = &texts.duration; break;
        case Records: text = &texts.records; break;
        case Stations: text = &texts.stations; break;
        case Origins: text = &texts.origins; break;
        default: return {};
    }
    return QString::fromStdString(*text);
}

QVariant PassListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Start: return QStringLiteral("Start (UTC)");
        case End: return QStringLiteral("End (UTC)");
        case Duration: return QStringLiteral("Duration");
        case Records: return QStringLiteral("Records");
        case Stations: return QStringLiteral("Stations");
        case Origins: return QStringLiteral("Came from");
        default: return {};
    }
}

}  // namespace pelorin::ui
