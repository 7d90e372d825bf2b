/*
 * Lists every channel as a checkable item with a filter box above it. Checks are turned into an
 * ordered list of checked channels, and an item's context menu toggles a separate list of channels
 * that draw a running mean. Each item carries its channel number in Qt::UserRole, and
 * SetCheckedChannels uses the settingChecks_ guard so that its own changes emit nothing.
 */
#include "ui/ChannelPicker.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>

#include "telemetry/ChannelTable.h"
#include "ui/Latin1Text.h"

namespace pelorin::ui {
namespace {

QString ItemText(std::size_t channel) {
    const ChannelInfo& info = ChannelTable::At(channel);
    // The number is padded to two characters: channel 5 gives " 5  Name [unit]".
    QString text = QStringLiteral("%1  %2").arg(channel, 2).arg(Latin1(info.name));
    if (!info.unit.empty()) text += QStringLiteral(" [") + Latin1(info.unit) + QLatin1Char(']');
    return text;
}

}  // namespace

ChannelPicker::ChannelPicker(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("ChannelFilter"));
    filter_->setPlaceholderText(QStringLiteral("Filter channels"));
    filter_->setClearButtonEnabled(true);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ChannelList"));
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        auto* item = new QListWidgetItem(ItemText(channel), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        // This channel number, not the visible row, is what the menu and the check handler read.
        item->setData(Qt::UserRole, static_cast<int>(channel));
    }
    layout->addWidget(filter_);
    layout->addWidget(list_);
    connect(filter_, &QLineEdit::textChanged, this, &ChannelPicker::ApplyFilter);
    connect(list_, &QListWidget::itemChanged, this, &ChannelPicker::NoteItemChanged);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setToolTip(QStringLiteral("Check channels to chart them; right-click one for its running mean"));
    connect(list_, &QListWidget::customContextMenuRequested, this, &ChannelPicker::ShowItemMenu);
}

bool ChannelPicker::DrawsMeanOf(std::size_t channel) const {
    // With no list of its own, the mean is drawn for every checked channel.
    const std::vector<std::size_t>& drawn = meanChannels_ ? *meanChannels_ : checked_;
    return std::find(drawn.begin(), drawn.end(), channel) != drawn.end();
}

void ChannelPicker::ToggleMeanOf(std::size_t channel) {
    // From every checked channel to a list of its own once one is chosen.
    std::vector<std::size_t> drawn = meanChannels_.value_or(checked_);
    const auto found = std::find(drawn.begin(), drawn.end(), channel);
    if (found == drawn.end()) {
        drawn.push_back(channel);
    } else {
        drawn.erase(found);
    }
    meanChannels_ = drawn;
    emit meanChannelsChanged();
}

void ChannelPicker::ShowItemMenu(const QPoint& position) {
    const QListWidgetItem* item = list_->itemAt(position);
    // A right-click on empty space opens no menu.
    if (item == nullptr) return;
    const auto channel = static_cast<std::size_t>(item->data(Qt::UserRole).toInt());
    QMenu menu(this);
    QAction* mean = menu.addAction(QStringLiteral("Running Mean"));
    mean->setCheckable(true);
    mean->setChecked(DrawsMeanOf(channel));
    // exec blocks until the menu closes. Choosing the action inverts the current state instead of
    // reading the action's check mark.
    if (menu.exec(list_->viewport()->mapToGlobal(position)) == mean) ToggleMeanOf(channel);
}

// While this runs, the guard makes NoteItemChanged ignore the item changes, so no signal is sent.
// Out-of-range channels and repeats are dropped: {3, 70, 3, 1} becomes {3, 1}.
void ChannelPicker::SetCheckedChannels(const std::vector<std::size_t>& channels) {
    settingChecks_ = true;
    checked_.clear();
    for (std::size_t channel : channels) {
        if (channel < kChannelCount && std::find(checked_.begin(), checked_.end(), channel) == checked_.end()) {
            checked_.push_back(channel);
        }
    }
    for (int row = 0; row < list_->count(); ++row) {
        // Rows are in channel order, so a row number is its channel.
        const auto channel = static_cast<std::size_t>(row);
        const bool on = std::find(checked_.begin(), checked_.end(), channel) != checked_.end();
        list_->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    settingChecks_ = false;
}

void ChannelPicker::ApplyFilter(const QString& text) {
    const QString wanted = text.trimmed();
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        // An empty or all-blank filter shows every row. The whole item text is searched, so the
        // number matches too.
        item->setHidden(!wanted.isEmpty() && !item->text().contains(wanted, Qt::CaseInsensitive));
    }
}

void ChannelPicker::NoteItemChanged(QListWidgetItem* item) {
    if (settingChecks_) return;
    const auto channel = static_cast<std::size_t>(item->data(Qt::UserRole).toInt());
    const auto found = std::find(checked_.begin(), checked_.end(), channel);
    const bool on = item->checkState() == Qt::Checked;
    // itemChanged also fires for changes other than the check; these are ignored, as is a state
    // that checked_ already agrees with.
    if (on == (found != checked_.end())) return;
    if (on) {
        // Appended, so the list keeps the order in which channels were checked.
        checked_.push_back(channel);
    } else {
        checked_.erase(found);
    }
    emit checkedChannelsChanged();
}

}  // namespace pelorin::ui
