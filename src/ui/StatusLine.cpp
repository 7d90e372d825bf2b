#include "ui/StatusLine.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

namespace pelorin::ui {
namespace {

// QLineEdit keeps this many pixels free on each side of its text, and one
// more for the cursor.
constexpr int kLineEditInnerMargin = 2;
constexpr int kCursorPixels = 1;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent) {
    setAccessibleName(QStringLiteral("Status"));
}

void StatusLine::ShowText(const QString& text) {
    whole_ = text;
    setAccessibleDescription(text);
    Elide();
    // setText leaves the cursor at the end, which would scroll the start away.
    setCursorPosition(0);
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    Elide();
}

int StatusLine::TextRoom() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * kLineEditInnerMargin - kCursorPixels;
}

void StatusLine::Elide() {
    const QString shown = fontMetrics().elidedText(whole_, Qt::ElideMiddle, TextRoom());
    // A resize that changes nothing leaves the cursor where it stands.
    if (shown == text()) return;
    setText(shown);
    setCursorPosition(0);
}

}  // namespace pelorin::ui
