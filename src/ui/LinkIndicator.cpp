/*
 * Draws the link as a coloured dot, then the frames and records received as "frames/records", and
 * puts the description and both counts in words into the tool tip and the accessible description.
 * ShowState and ShowCounts each store their values and redraw. Clear resets every field and
 * empties the text, tool tip and accessible description.
 */
#include "ui/LinkIndicator.h"

#include "ui/LoadSummary.h"

namespace pelorin::ui {
namespace {

// Stopped breaks out of the switch and gets the same colour as any value the switch does not list.
QString StateColor(link::KissLink::State state) {
    switch (state) {
        case link::KissLink::State::Connected:
            return QStringLiteral("#008000");
        case link::KissLink::State::Connecting:
        case link::KissLink::State::Retrying:
            return QStringLiteral("#c08000");
        case link::KissLink::State::Stopped:
            break;
    }
    return QStringLiteral("#808080");
}

}  // namespace

LinkIndicator::LinkIndicator(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("LinkIndicator"));
    setAccessibleName(QStringLiteral("TNC link"));
    setTextFormat(Qt::RichText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void LinkIndicator::ShowState(link::KissLink::State state, const QString& description) {
    state_ = state;
    description_ = description;
    shown_ = true;
    Redraw();
}

void LinkIndicator::ShowCounts(qint64 frames, qint64 records) {
    frames_ = frames;
    records_ = records;
    Redraw();
}

void LinkIndicator::Clear() {
    shown_ = false;
    state_ = link::KissLink::State::Stopped;
    description_.clear();
    frames_ = 0;
    records_ = 0;
    clear();
    setToolTip(QString());
    setAccessibleDescription(QString());
}

void LinkIndicator::Redraw() {
    // Counts that come before the first ShowState, or after Clear, are stored but not drawn until
    // a state is shown.
    if (!shown_) return;
    // Example: Connected with 12 frames and 3 records draws the dot in the Connected colour
    // followed by "12/3".
    setText(QStringLiteral("<span style=\"color:%1\">\u25CF</span> %2/%3").arg(StateColor(state_)).arg(frames_).arg(records_));
    // The tool tip reads the description, then a line like "12 frames, 1 record received".
    const QString told = QStringLiteral("%1\n%2, %3 received")
                             .arg(description_, Counted(frames_, QStringLiteral("frame"), QStringLiteral("frames")),
                                  Counted(records_, QStringLiteral("record"), QStringLiteral("records")));
    setToolTip(told);
    setAccessibleDescription(told);
}

}  // namespace pelorin::ui
