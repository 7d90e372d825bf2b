#pragma once

#include <QWidget>
#include <cstddef>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace pelorin::ui {

// The 63 channels with their numbers, names and units, each with a check
// box; typing in the filter shows only the channels whose number, name or
// unit hold the text. The checked channels keep the order they were checked in.
// A channel's context menu turns its running mean on or off.
class ChannelPicker : public QWidget {
    Q_OBJECT

public:
    explicit ChannelPicker(QWidget* parent = nullptr);

    const std::vector<std::size_t>& CheckedChannels() const { return checked_; }
    // Checks these channels, in this order, and no other; tells nothing.
    void SetCheckedChannels(const std::vector<std::size_t>& channels);
    // The channels drawn with a running mean; nothing: every checked one.
    const std::optional<std::vector<std::size_t>>& MeanChannels() const { return meanChannels_; }
    // Sets them; tells nothing.
    void SetMeanChannels(const std::optional<std::vector<std::size_t>>& channels) { meanChannels_ = channels; }
    bool DrawsMeanOf(std::size_t channel) const;
    QLineEdit& Filter() const { return *filter_; }
    QListWidget& List() const { return *list_; }

public slots:
    // The running mean of one channel on or off (its context menu's command).
    void ToggleMeanOf(std::size_t channel);

signals:
    void checkedChannelsChanged();
    void meanChannelsChanged();

private slots:
    void ApplyFilter(const QString& text);
    void NoteItemChanged(QListWidgetItem* item);
    void ShowItemMenu(const QPoint& position);

private:
    QLineEdit* filter_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<std::size_t> checked_;
    std::optional<std::vector<std::size_t>> meanChannels_;
    bool settingChecks_ = false;
};

}  // namespace pelorin::ui
