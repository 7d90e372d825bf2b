/*
 * Binds window-wide shortcuts that step the telemetry document's shown record, and a Ctrl+G action
 * that asks for a record number. Each step key gives a signed step that is added to the shown
 * record and clamped to the records held. The Page keys read the scroll bar's page step at each
 * press, so a resized bar steps by its new page.
 */
#include "ui/RecordKeys.h"

#include <QAction>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <algorithm>
#include <limits>

#include "ui/TelemetryDocument.h"
#include "ui/UserDialogs.h"

namespace pelorin::ui {
namespace {

// Home and End step this far: to the first or the last record.
constexpr int kToTheEnd = std::numeric_limits<int>::max() / 2;
constexpr int kTelemetryTab = 0;

}  // namespace

RecordKeys::RecordKeys(TelemetryDocument& document, UserDialogs& dialogs, QTabWidget& tabs, const QScrollBar& scroll,
                       QWidget& window)
    : QObject(&window),
      document_(document),
      dialogs_(dialogs),
      tabs_(tabs),
      scroll_(scroll),
      window_(window),
      goToRecord_(new QAction(QStringLiteral("&Go to Record..."), this)) {
    AddStepKey(Qt::Key_Left, [] { return -1; });
    AddStepKey(Qt::Key_Up, [] { return -1; });
    AddStepKey(Qt::Key_Right, [] { return 1; });
    AddStepKey(Qt::Key_Down, [] { return 1; });
    AddStepKey(Qt::Key_PageUp, [this] { return -scroll_.pageStep(); });
    AddStepKey(Qt::Key_PageDown, [this] { return scroll_.pageStep(); });
    AddStepKey(Qt::Key_Home, [] { return -kToTheEnd; });
    AddStepKey(Qt::Key_End, [] { return kToTheEnd; });
    goToRecord_->setObjectName(QStringLiteral("MnuGoToRecord"));
    goToRecord_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(goToRecord_, &QAction::triggered, this, &RecordKeys::GoToRecord);
}

void RecordKeys::AddStepKey(int key, const std::function<int()>& step) {
    // Parented to the window, so the key works wherever the focus is inside it.
    auto* shortcut = new QShortcut(QKeySequence(key), &window_);
    connect(shortcut, &QShortcut::activated, this, [this, step] { StepBy(step()); });
    // On the "Dump" tab the keys move through the dump.
    connect(&tabs_, &QTabWidget::currentChanged, shortcut,
            [shortcut](int tab) { shortcut->setEnabled(tab == kTelemetryTab); });
}

void RecordKeys::StepBy(int step) {
    const int count = document_.Records().RecordCount();
    // std::clamp needs its low bound not above its high one; with no records the range 1 to 0
    // would break that, so nothing moves.
    if (count == 0) return;
    // Summed in long long so that Home and End cannot overflow int: shown record 5 of 40 plus
    // End's step of 1073741823 clamps to 40, and Home's negative step clamps to 1.
    const long long target = static_cast<long long>(document_.ShownRecord()) + step;
    document_.ShowRecord(static_cast<int>(std::clamp<long long>(target, 1, count)));
}

void RecordKeys::GoToRecord() {
    const int count = document_.Records().RecordCount();
    if (count == 0) return;
    if (const auto record = dialogs_.ChooseRecord(&window_, document_.ShownRecord(), count)) {
        document_.ShowRecord(*record);
    }
}

}  // namespace pelorin::ui
