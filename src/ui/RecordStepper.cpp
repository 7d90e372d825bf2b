#include "ui/RecordStepper.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include "ui/TelemetryDocument.h"

namespace pelorin::ui {

RecordStepper::RecordStepper(TelemetryDocument& document, QLineEdit& counter, QScrollBar& scroll)
    : QObject(&scroll), document_(document), counter_(counter), scroll_(scroll) {
    counter.setAccessibleName(QStringLiteral("Shown record"));
    scroll.setAccessibleName(QStringLiteral("Record"));
    // Nothing to step through before the first load.
    scroll.setRange(1, 1);
    scroll.setValue(1);
    connect(&scroll, &QScrollBar::valueChanged, &document, &TelemetryDocument::ShowRecord);
    connect(&document, &TelemetryDocument::recordsReset, this, &RecordStepper::Follow);
    connect(&document, &TelemetryDocument::recordsAppended, this, &RecordStepper::Follow);
    connect(&document, &TelemetryDocument::shownRecordChanged, this, &RecordStepper::Follow);
}

void RecordStepper::DescribeFor(int count, int newer) {
    QString told = count == 0 ? QStringLiteral("no records")
                              : QStringLiteral("record %1 of %2").arg(document_.ShownRecord()).arg(count);
    if (document_.HoldsRecord(document_.ShownRecord())) {
        const std::string& time = document_.Records().At(document_.ShownRecord()).Timestamp;
        if (!time.empty()) told += QStringLiteral(", ") + QString::fromLatin1(time.c_str());
    }
    if (newer > 0) told += QStringLiteral(", %1 newer records arrived").arg(newer);
    counter_.setAccessibleDescription(told);
    scroll_.setAccessibleDescription(told);
}

void RecordStepper::Follow() {
    // Set from the document, not a step of the user's to tell it.
    const QSignalBlocker quiet(scroll_);
    const int count = document_.Records().RecordCount();
    // An empty store has no record to step to: the range becomes 0 to 0.
    scroll_.setRange(count == 0 ? 0 : 1, count);
    scroll_.setValue(document_.ShownRecord());
    QString counter = QStringLiteral("#%1 / %2").arg(scroll_.value()).arg(scroll_.maximum());
    // Live records that came while the user looks at an older one.
    const int newer = document_.NewerRecords();
    if (newer > 0) counter += QStringLiteral(" +%1").arg(newer);
    counter_.setText(counter);
    DescribeFor(count, newer);
    counter_.setToolTip(newer > 0 ? QStringLiteral("%1 newer records arrived").arg(newer) : QString());
}

}  // namespace pelorin::ui
