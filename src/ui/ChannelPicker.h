#pragma once

#include <QWidget>
#include <cstddef>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace pelorin::ui {

// The 63 channels with their numbers, names and units, each with a check
// box; typing in the filter shows only the channels whose number, name or
// unit hold the text. The checked channels keep the order they were checked in.
class ChannelPicker : public QWidget {
    Q_OBJECT

public:
    explicit ChannelPicker(QWidget* parent = nullptr);

    const std::vector<std::size_t>& CheckedChannels() const { return checked_; }
    // Checks these channels, in this order, and no other; tells nothing.
    void SetCheckedChannels(const std::vector<std::size_t>& channels);
    QLineEdit& Filter() const { return *filter_; }
    QListWidget& List() const { return *list_; }

signals:
    void checkedChannelsChanged();

private slots:
    void ApplyFilter(const QString& text);
    void NoteItemChanged(QListWidgetItem* item);

private:
    QLineEdit* filter_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<std::size_t> checked_;
    bool settingChecks_ = false;
};

}  // namespace pelorin::ui
