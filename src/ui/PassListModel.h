#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "archive/ArchiveQueries.h"
#include "archive/PassFilter.h"

namespace pelorin::ui {

// The archive's passes for the pass list, newest first, as far as the filter
// lets them through. The texts are made for the rows drawn only, so that a
// list of thousands of passes fills at once.
class PassListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Start, End, Duration, Records, Stations, Origins, ColumnCount };

    explicit PassListModel(QObject* parent = nullptr);

    // The passes in ascending time, as ListPasses gives them.
    void SetPasses(std::vector<PassSummary> passes);
    void SetFilter(const PassFilter& filter);
    const PassSummary& PassAt(int row) const { return passes_[shown_[static_cast<std::size_t>(row)]]; }
    // The row of the pass that starts at that time, or -1.
    int RowStartingAt(std::int64_t startMs) const;
    int AllPasses() const { return static_cast<int>(passes_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Refilter();

    // Newest first.
    std::vector<PassSummary> passes_;
    PassFilter filter_;
    // The indices in passes_ of the rows shown.
    std::vector<std::size_t> shown_;
};

}  // namespace pelorin::ui
