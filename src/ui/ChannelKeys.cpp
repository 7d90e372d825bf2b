/*
 * Lets Ctrl+Up and Ctrl+Down step the selected channel from anywhere in the window. Tab focus that
 * lands on a channel button is moved on to the selected channel's button. The buttons are found by
 * their object-name prefix, and both paths go through the document's selected channel.
 */
#include "ui/ChannelKeys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QRadioButton>
#include <QShortcut>
#include <algorithm>

#include "telemetry/ChannelTable.h"
#include "ui/TelemetryDocument.h"

namespace pelorin::ui {
namespace {

const QString kButtonNamePrefix = QStringLiteral("Option1_");

}  // namespace

ChannelKeys::ChannelKeys(TelemetryDocument& document, QWidget& window)
    : QObject(&window), document_(document), window_(window) {
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), &window);
    previous->setObjectName(QStringLiteral("PreviousChannelKey"));
    connect(previous, &QShortcut::activated, this, [this] { StepBy(-1); });
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), &window);
    next->setObjectName(QStringLiteral("NextChannelKey"));
    connect(next, &QShortcut::activated, this, [this] { StepBy(1); });
    // Only buttons that already exist under the window get the filter. Their names start with the
    // prefix that ChannelGrid gives.
    for (QRadioButton* button : window.findChildren<QRadioButton*>()) {
        if (button->objectName().startsWith(kButtonNamePrefix)) button->installEventFilter(this);
    }
}

bool ChannelKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Focus gained by mouse or by other means stays where it landed.
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return false;
    auto* entered = qobject_cast<QRadioButton*>(watched);
    auto* charted = window_.findChild<QRadioButton*>(kButtonNamePrefix + QString::number(document_.SelectedChannel()));
    // Returning false lets the focus event still reach the button that was entered.
    if (entered != nullptr && charted != nullptr && entered != charted) charted->setFocus(reason);
    return false;
}

void ChannelKeys::StepBy(int step) {
    const int last = static_cast<int>(kChannelCount) - 1;
    // At channel 0, Ctrl+Up gives -1, which is clamped to 0; that equals the current channel, so
    // nothing happens.
    const int channel = std::clamp(document_.SelectedChannel() + step, 0, last);
    if (channel == document_.SelectedChannel()) return;
    document_.SelectChannel(channel);
    const QWidget* focused = QApplication::focusWidget();
    // Focus follows only if a channel button already held it.
    if (focused == nullptr || !focused->objectName().startsWith(kButtonNamePrefix)) return;
    if (auto* button = window_.findChild<QRadioButton*>(kButtonNamePrefix + QString::number(channel))) {
        button->setFocus(Qt::TabFocusReason);
    }
}

}  // namespace pelorin::ui
